// Flat clusterings from a dendrogram in R's merge-table layout. Labels are 0-based and
// numbered in the order of each cluster's first observation.
#pragma once

// Performs the first n - k rows of merge and labels the k clusters. k outside 2 ... n
// gives every observation label 0.
void cutree_k(int n, const int* merge, int k, int* labels);

// Performs the leading rows whose height is below cdist (a NaN height counts as below); a
// row at exactly cdist is not performed. The rows must be in ascending order of height for
// this to be a cut at one height.
void cutree_cdist(int n, const int* merge, double* height, double cdist, int* labels);

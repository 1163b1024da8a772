// Agglomerative hierarchical clustering of a condensed distance matrix, delivered in the
// layout of R's hclust.
#pragma once

// Thrown when a distance was NaN under complete, average or median linkage. Deliberately
// outside the std::exception hierarchy.
class fenv_error {};

// Method codes: 0 single, 1 complete, 2 average (weighted by cluster sizes), 3 median.
// dist_matrix holds the n(n-1)/2 distances; methods 1 to 3 overwrite it, method 0 only reads.
// Fills merge (2(n-1) ints) and height (n-1). Returns 0, or 1 for an unknown method code,
// in which case nothing is written. Throws fenv_error (nothing written) for a NaN under
// methods 1 to 3, and std::bad_array_new_length for n <= 0.
int hclust_fast(int n, double* dist_matrix, int method, int* merge, double* height);

// Single linkage of triplets without the distance matrix: the minimum spanning tree takes
// each distance from the metric when it needs it, once per pair, so memory stays linear.
#pragma once

#include <vector>

#include "triplets/metric.h"

// The dendrogram hclust_fast gives with method 0 for the matrix of metric(lines[i], lines[j]),
// bit for bit: merge (2(N-1) ints) and height (N-1). N >= 1. Uses every OpenMP thread and
// checks for interrupts between steps.
void triplet_single_linkage(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                            int* merge, double* height);

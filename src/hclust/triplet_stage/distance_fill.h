// The condensed matrix of all triplet distances, filled on every core.
#pragma once

#include <vector>

#include "triplets/metric.h"

// Writes metric(lines[i], lines[j]) for i < j into out, a condensed matrix of N(N-1)/2
// doubles: the values of calculate_distance_matrix, bit for bit, for any number of threads.
// The work goes in blocks; between blocks the calling thread checks for an interrupt.
void fill_distance_matrix(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                          double* out);

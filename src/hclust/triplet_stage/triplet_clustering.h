// The clustering stage for triplets: pairwise triplet distances, the dendrogram, and its cut
// at a given distance or at a jump in the merge heights chosen automatically.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "hclust/linkage.h"
#include "triplets/metric.h"
#include "triplets/triplet.h"

// Arithmetic mean in index order; NaN for count 0.
double mean(const double* values, std::size_t count);

// Sample standard deviation in index order; NaN for count 1.
double sd(const double* values, std::size_t count);

// out[b] = sd(values, first + b) for b = 0 ... how_many - 1, bit for bit, in one pass for
// the sums and with the second passes side by side. first >= 1.
void sds_of_prefixes(const double* values, std::size_t first, std::size_t how_many, double* out);

// Writes metric(triplets[i], triplets[j]) for i < j into out, a condensed matrix of
// N(N-1)/2 doubles. cloud is not read.
void calculate_distance_matrix(const std::vector<triplet>& triplets, const PointCloud& cloud,
                               double* out, ScaleTripletMetric& metric);

// Clusters the triplets with the given linkage and appends the clusters of triplet positions
// to result (numbered by smallest member, members ascending). The cut is at t, or chosen from
// the merge heights when tauto is set; the cut distance goes to *t_out and the merge heights
// replace *cdist, each when not null. dmax and is_dmax are not used here.
// Single linkage computes the distances as it goes, in memory linear in the number of
// triplets; the other linkages store the matrix, and refuse it with std::invalid_argument
// before allocating when it exceeds the available memory. All distance work uses every
// OpenMP thread, with the same result for any number of them.
// Throws fenv_error for a NaN distance under complete or average linkage,
// std::invalid_argument for a linkage the clustering core does not know, and whatever
// host::check_interrupt() throws when the user interrupts.
void compute_hc(const PointCloud& cloud, std::vector<std::vector<std::size_t>>& result,
                const std::vector<triplet>& triplets, double s, double t, bool tauto, double dmax,
                bool is_dmax, Linkage linkage, double* t_out, std::vector<double>* cdist);

// The dendrogram of the triplets in R's hclust layout: merge (2(N-1) ints, column by column)
// and height (N-1), both empty for no triplets. Memory, threads and errors as compute_hc.
void triplet_dendrogram(const std::vector<triplet>& triplets, double s, Linkage linkage,
                        std::vector<int>& merge, std::vector<double>& height);

// The cut compute_hc makes of a dendrogram over count triplets (at t, or at the jump when
// tauto is set): appends the clusters of triplet positions to result, the cut to *t_out.
void cut_dendrogram(std::size_t count, const int* merge, const double* height, double t, bool tauto,
                    double* t_out, std::vector<std::vector<std::size_t>>& result);

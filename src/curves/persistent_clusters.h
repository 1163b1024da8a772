// A cut that differs per branch of the triplet dendrogram: the clusters that persist longest,
// in log merge height, against the clusters they split into (the excess of mass). Short curves
// whose triplets join early and stay apart from other curves long are kept whole, however
// different the heights at which the curves of one cloud form.
#pragma once

#include <cstddef>
#include <vector>

#include "curves/piece.h"

// The clusters chosen, each as the ascending cloud positions of its triplets' points, given
// the dendrogram over triplet_points.size() triplets as R's merge table (2(N - 1) ints, column
// by column) and its heights. A cluster lives from its forming (two clusters merge, or a group
// reaches least_triplets) to its merging into a larger cluster; its mass is the sum over its
// triplets of the log of the height it merges at over the height each joined it (or it formed,
// if later). Bottom up, a cluster is chosen where its mass is at least that of the clusters
// chosen below it; a cluster that is never merged (a root) is not chosen where it has
// clusters below it. Heights that are not finite or at the metric's cap for perpendicular
// triplets (1e8) never merge; a height of 0 counts as 1e-12.
std::vector<std::vector<std::size_t>> persistent_clusters(const TripletPoints& triplet_points,
                                                          const int* merge, const double* height,
                                                          const PersistenceOptions& options);

// Turning the triplet clusters of the clustering stage into point clusters: small clusters
// are dropped first (their size counts triplets), then each cluster becomes the points it touches.
#pragma once

#include <cstddef>
#include <vector>

#include "triplets/triplet.h"

// Erases, in place and keeping the order of the rest, every cluster with fewer than m
// members. Returns the number of clusters erased.
std::size_t cleanup_cluster_group(std::vector<std::vector<std::size_t>>& groups, std::size_t m);

// Replaces every cluster of triplet positions by the ascending, duplicate-free list of the
// cloud positions its triplets name. The indices are trusted to be valid positions in triplets.
void cluster_triplets_to_points(const std::vector<triplet>& triplets,
                                std::vector<std::vector<std::size_t>>& groups);

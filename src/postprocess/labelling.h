// Labelling of points with the numbers of the clusters that contain them.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"

// Adds every cluster's number (its position in clusters) to the cluster_ids of its points.
// With separate_overlaps, each point in several clusters is also moved out of those clusters
// into an appended cluster shared with the points of the same combination; cluster_ids keep
// the numbers recorded first. Indices are not checked against the cloud.
void add_clusters(PointCloud& cloud, std::vector<std::vector<std::size_t>>& clusters,
                  bool separate_overlaps);

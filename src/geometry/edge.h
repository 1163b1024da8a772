// An edge of a cluster's spanning tree, between two positions of the cluster's index list:
// the gap splitting and the curve finder's trees share it.
#pragma once

#include <cstddef>

struct Edge {
    std::size_t u;  // position in the cluster's index list, not a point index
    std::size_t v;  // position as well; u < v as created
    double weight;  // squared Euclidean distance of the two points
};

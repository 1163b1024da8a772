// The exact Euclidean minimum spanning tree of a set of cloud points, in time close to
// n log n and memory linear in n, for clusters too large for all pairs.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"

struct TreeEdge {
    std::size_t u;  // position in the caller's point list; u < v
    std::size_t v;
    double length;  // Euclidean, not squared
};

// The tree of the points cloud[points[i]], as n - 1 edges ascending by (squared length, u, v).
// Ties are broken by position, so the tree is unique and does not depend on the scale of the
// coordinates. Coordinates must be finite.
std::vector<TreeEdge> euclidean_mst(const std::vector<std::size_t>& points, const PointCloud& cloud);

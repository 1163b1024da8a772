// The longest path through a tree of points: the line a piece's points follow, by which it is
// judged, and from which a curve's points lie off.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/euclidean_mst.h"

struct TreePath {
    std::vector<std::size_t> vertices;  // positions in the tree's point list, end to end
    std::vector<double> arc;            // length along the path from its first vertex
    double length = 0.0;
};

// The longest path of a tree over n points (edges over positions 0 to n - 1, n at least 1):
// the vertex farthest from position 0, and the vertex farthest from that one.
TreePath longest_path(std::size_t n, const std::vector<TreeEdge>& edges);

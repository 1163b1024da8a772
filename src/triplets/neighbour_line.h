// The line a point's nearest neighbours lie on, for telling a triplet that follows a curve
// from one that runs across neighbouring curves.
#pragma once

#include <array>
#include <vector>

#include "cloud/point.h"
#include "kdtree/kdtree.h"

// Per point in cloud order: the unit direction of the principal axis of the point and its
// three nearest neighbours (tree is over cloud, entry i being cloud[i]) where that axis
// carries at least 85 % of their spread, and the zero vector where it does not (no line
// there, or all four at one place).
using LineDirection = std::array<double, 3>;
std::vector<LineDirection> neighbour_lines(const PointCloud& cloud, Kdtree::KdTree& tree);

// Whether direction u (a unit vector) runs across the line l: more than 60 degrees off it.
// Never for a point without a line.
bool runs_across(const Point& u, const LineDirection& l);

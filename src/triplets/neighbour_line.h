// The line a point's nearest neighbours lie on, for telling a triplet that follows a curve
// from one that runs across neighbouring curves.
#pragma once

#include <array>
#include <vector>

#include "cloud/point.h"
#include "kdtree/kdtree.h"

// A unit direction, either way along a line; the zero vector for no line.
using LineDirection = std::array<double, 3>;

// Per point in cloud order: the principal axis of the point and its three nearest neighbours
// (tree is over cloud, entry i being cloud[i]) where that axis carries at least 85 % of their
// spread, and no line where it does not (they do not lie along one, or all four coincide).
std::vector<LineDirection> neighbour_lines(const PointCloud& cloud, const Kdtree::KdTree& tree);

// Whether the unit direction u runs across the line l: more than 60 degrees off it. False
// where there is no line.
bool runs_across(const Point& u, const LineDirection& l);

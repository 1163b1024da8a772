// The way along a found curve, for telling what the curve is (its length, its largest gap,
// whether it closes) and where its band lies.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"

struct CurvePath {
    std::vector<std::size_t> path;  // cloud positions, end to end
    std::vector<double> arc;        // length along the path from its first point
    double length = 0.0;            // of the path
    double largest_gap = 0.0;       // longest edge of the points' Euclidean tree
    double spacing = 0.0;           // middle edge of that tree
};

// The longest path of the Euclidean tree of points (ascending cloud positions), or, where
// ordered, the points in their order. Fewer than two points: a path of those there are.
CurvePath curve_path(const std::vector<std::size_t>& points, const PointCloud& cloud, bool ordered);

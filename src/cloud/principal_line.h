// The line a handful of points lie along: their mean and the principal axis of their scatter
// matrix, found by power iteration.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "cloud/point.h"

struct PrincipalLine {
    std::array<double, 3> mean{};
    std::array<double, 3> axis{};  // unit; zero where the points coincide
    double share = 0.0;            // of the points' spread along the axis
};

// The line of the points of cloud at the given positions (at least one).
PrincipalLine principal_line(const PointCloud& cloud, const std::vector<std::size_t>& positions);

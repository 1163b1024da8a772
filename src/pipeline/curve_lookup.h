// The curves that points not in the cloud lie on: each curve's band, as the curve finder's
// last step gives a curve the points near its smoothed path, laid over the new points.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"

// For every point of fresh, the curves (positions in curves, ascending) in whose band it lies.
// curves hold ascending positions in cloud, whose points they were found among; the band of
// each is that of its path (curve_path) and its own points' distances to it.
std::vector<std::vector<std::size_t>> curves_near(
    const std::vector<std::vector<std::size_t>>& curves, const PointCloud& cloud,
    const PointCloud& fresh, bool ordered);

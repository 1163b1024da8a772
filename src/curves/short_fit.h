// The fit of a short curve as a whole: its points in order along it, fitted with a line or an
// arc, and the test whether two such curves are pieces of one.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/end_fit.h"

struct ShortFit {
    std::vector<std::size_t> order;  // cloud positions along the curve
    EndFit fit;                      // of the points in that order, the last one its end
    double spread = 0.0;             // root mean square offset from the fit, at least floor
    double length = 0.0;             // along the points
};

// The points of a set of cloud positions in their order along the curve they lie on: the
// longest path of their Euclidean tree, each other point placed after the path vertex
// nearest it.
std::vector<std::size_t> along_order(const std::vector<std::size_t>& points,
                                     const PointCloud& cloud);

// The fit of at least three points; floor is the least spread a fit is given (coinciding or
// exactly aligned points must not make every other point an outlier).
ShortFit fit_short(const std::vector<std::size_t>& points, const PointCloud& cloud, double floor,
                   const EndFitOptions& options);

// How far each point lies off the fit (in fit.order).
std::vector<double> short_offsets(const ShortFit& fit, const PointCloud& cloud);

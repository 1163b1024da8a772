// Rigorous lower bounds of the triplet metric, shared by the scan and the tree of the single
// linkage, and the metric itself as both evaluate it. The margins cover the rounding of either
// side in any order of evaluation, up to 16 ulps of error in acos and tan, and axes of unit
// norm within 2^-42, for coordinates within ±1e150.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "triplets/metric.h"

// The metric for i < j, never inlined: it runs in the code the compiler makes for the
// baseline target, whichever kernel called for it, so its bits are those of every other
// evaluation of the metric.
__attribute__((noinline)) double exact_distance(const TripletLine* lines,
                                                const ScaleTripletMetric& metric, std::int32_t i,
                                                std::int32_t j);

// The filter's threshold for a vertex at distance D from the tree: (D s)²(1 + 2^-38) + 2^-1000,
// +inf (never closes) above 1e8, where the metric's cap for perpendicular axes takes over.
inline double perpendicular_threshold(double D, double s) {
    if (!(D <= 1e8)) return std::numeric_limits<double>::infinity();
    const double ds = D * s;
    return ds * ds * (1.0 + 0x1p-38) + 0x1p-1000;
}

// A lower bound of the angle part plus the perpendicular part. The angle part uses
// tan(acos a) = sqrt(1 - a²)/a, decreasing in a, at a = |x| + 2^-50 (any two evaluations of
// the dot product differ by less than 2^-50). True when the metric of p and q is >= D.
inline bool sum_bound_skips(const TripletLine& p, const TripletLine& q, double D, double s) {
    if (!(D <= 1e8)) return false;
    const double dx = p.cx - q.cx;
    const double dy = p.cy - q.cy;
    const double dz = p.cz - q.cz;
    const double x = p.ux * q.ux + p.uy * q.uy + p.uz * q.uz;
    const double a = std::fabs(x) + 0x1p-50;
    const double angle = a >= 1.0 ? 0.0 : std::sqrt((1.0 - a) * (1.0 + a)) / a;
    const double angle_low = angle * (1.0 - 0x1p-17) - 0x1p-43;
    const double f1 = p.ux * dx + p.uy * dy + p.uz * dz;
    const double e1x = dx - p.ux * f1, e1y = dy - p.uy * f1, e1z = dz - p.uz * f1;
    const double f2 = q.ux * dx + q.uy * dy + q.uz * dz;
    const double e2x = dx - q.ux * f2, e2y = dy - q.uy * f2, e2z = dz - q.uz * f2;
    const double q1 = e1x * e1x + e1y * e1y + e1z * e1z;
    const double q2 = e2x * e2x + e2y * e2y + e2z * e2z;
    const double l1 = std::fabs(dx) + std::fabs(dy) + std::fabs(dz);
    const double perpendicular_low =
        (std::sqrt(std::max(q1, q2)) - 0x1p-43 * l1 - 0x1p-500) / s * (1.0 - 0x1p-40);
    return (angle_low + perpendicular_low) * (1.0 - 0x1p-40) >= D;
}

// The bounds hold for finite coordinates within ±1e150 and axes of unit norm within 2^-42.
inline bool bounds_hold(const TripletLine& t) {
    const double c[] = {t.cx, t.cy, t.cz};
    for (const double v : c) {
        if (!(std::fabs(v) <= 1e150)) return false;
    }
    const double norm = t.ux * t.ux + t.uy * t.uy + t.uz * t.uz;
    return std::fabs(norm - 1.0) <= 0x1p-42;
}

// The kd-tree's searches need every line within the bounds' assumptions, a positive finite
// scale, and a cloud narrow enough for the scale that no distance overflows.
inline bool lines_fit_tree(const std::vector<TripletLine>& lines, double scale) {
    if (!(scale > 0.0 && scale < std::numeric_limits<double>::infinity())) return false;
    double widest = 0.0;
    for (const TripletLine& l : lines) {
        if (!bounds_hold(l)) return false;
        widest = std::max({widest, std::fabs(l.cx), std::fabs(l.cy), std::fabs(l.cz)});
    }
    return 4.0 * widest / scale < 1e300;
}

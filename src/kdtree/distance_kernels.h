// The arithmetic of the three kd-tree distances over raw coordinates, shared by the distance
// classes and the lean queries so that both compute every distance bit for bit alike.
#pragma once

#include <cmath>
#include <cstddef>

namespace Kdtree {
namespace kernels {

// weights may be null (unweighted); otherwise it holds at least n values.

inline double l0_coordinate(double x, double y, std::size_t i, const double* weights) {
    const double t = std::fabs(x - y);
    return weights ? t * weights[i] : t;
}

inline double l2_coordinate(double x, double y, std::size_t i, const double* weights) {
    const double t = (x - y) * (x - y);
    return weights ? t * weights[i] : t;
}

inline double l0_distance(const double* p, const double* q, std::size_t n, const double* weights) {
    // The maximum of no terms would read a coordinate that is not there.
    if (n == 0) return 0.0;
    double m = l0_coordinate(p[0], q[0], 0, weights);
    for (std::size_t i = 1; i < n; ++i) {
        const double t = l0_coordinate(p[i], q[i], i, weights);
        if (m < t) m = t;
    }
    return m;
}

inline double l1_distance(const double* p, const double* q, std::size_t n, const double* weights) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += l0_coordinate(p[i], q[i], i, weights);
    return s;
}

inline double l2_distance(const double* p, const double* q, std::size_t n, const double* weights) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += l2_coordinate(p[i], q[i], i, weights);
    return s;
}

}  // namespace kernels
}  // namespace Kdtree

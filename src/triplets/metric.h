// Distance between two triplets: small when their axes are parallel and each centroid lies
// near the other's line. Called for every pair of triplets, so it lives in the header.
#pragma once

#include <algorithm>
#include <cmath>

#include "triplets/triplet.h"

// The part of a triplet the metric reads, packed: the hot loops over all pairs read 48
// bytes per triplet instead of a whole triplet with its points' cluster sets.
struct TripletLine {
    double cx, cy, cz;  // centroid
    double ux, uy, uz;  // axis
};

inline TripletLine triplet_line(const triplet& t) {
    return TripletLine{t.centroid.x, t.centroid.y, t.centroid.z, t.axis.x, t.axis.y, t.axis.z};
}

class ScaleTripletMetric {
  public:
    explicit ScaleTripletMetric(double s) : scale(s) {}

    double operator()(const triplet& t1, const triplet& t2) const {
        return (*this)(triplet_line(t1), triplet_line(t2));
    }

    // Every operation in the order of the Point arithmetic it stands for (differences,
    // dot products summed x, y, z; squared norms as (x² + y²) + z²), so both forms give
    // the same bits.
    double operator()(const TripletLine& t1, const TripletLine& t2) const {
        // squared distances of each centroid from the other triplet's line
        const double dx = t1.cx - t2.cx;
        const double dy = t1.cy - t2.cy;
        const double dz = t1.cz - t2.cz;
        const double f1 = t1.ux * dx + t1.uy * dy + t1.uz * dz;
        const double e1x = (t2.cx - t1.cx) + t1.ux * f1;
        const double e1y = (t2.cy - t1.cy) + t1.uy * f1;
        const double e1z = (t2.cz - t1.cz) + t1.uz * f1;
        const double q1 = (e1x * e1x + e1y * e1y) + e1z * e1z;
        const double f2 =
            t2.ux * (t2.cx - t1.cx) + t2.uy * (t2.cy - t1.cy) + t2.uz * (t2.cz - t1.cz);
        const double e2x = dx + t2.ux * f2;
        const double e2y = dy + t2.uy * f2;
        const double e2z = dz + t2.uz * f2;
        const double q2 = (e2x * e2x + e2y * e2y) + e2z * e2z;

        double x = t1.ux * t2.ux + t1.uy * t2.uy + t1.uz * t2.uz;
        if (x > 1.0) {
            x = 1.0;
        } else if (x < -1.0) {
            x = -1.0;
        } else if (std::fabs(x) < 1e-8) {
            return 100000000.0;  // perpendicular: treated as infinitely far
        }
        const double d = std::sqrt(std::max(q1, q2));
        return std::fabs(std::tan(std::acos(x))) + d / scale;
    }

    const double scale;
};

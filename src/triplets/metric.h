// Distance between two triplets: small when their axes are parallel and each centroid lies
// near the other's line. Called for every pair of triplets, so it lives in the header.
#pragma once

#include <algorithm>
#include <cmath>

#include "triplets/triplet.h"

class ScaleTripletMetric {
public:
    explicit ScaleTripletMetric(double s) : scale(s) {}

    double operator()(const triplet& t1, const triplet& t2) const {
        const Point& c1 = t1.centroid;
        const Point& c2 = t2.centroid;
        const Point& u1 = t1.axis;
        const Point& u2 = t2.axis;

        // squared distances of each centroid from the other triplet's line
        const double f1 = u1 * (c1 - c2);
        const double q1 = ((c2 - c1) + f1 * u1).squared_norm();
        const double f2 = u2 * (c2 - c1);
        const double q2 = ((c1 - c2) + f2 * u2).squared_norm();

        double x = u1 * u2;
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

// Tests of the triplet metric: the worked distances, the clamp of the cosine, the cap for
// perpendicular directions and the passage of NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "triplets/metric.h"

namespace {

triplet make(const Point& centroid, const Point& axis) {
    triplet t;
    t.centroid = centroid;
    t.axis = axis;
    return t;
}

}  // namespace

TEST(Metric, WorkedDistances) {
    const double r = std::sqrt(0.5);
    struct Case {
        Point c1, u1, c2, u2;
        double scale;
        double expected;
        double tolerance;
    } cases[] = {
        // parallel, centres one apart across the lines: the distance alone, over the scale
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, 2.0, 0.5, 0.0},
        // the second centre on the first line, whatever the scale
        {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {1, 0, 0}, 0.001, 0.0, 0.0},
        // 45 degrees, same centre: tan 45
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {r, r, 0}, 1.0, 1.0, 1e-15},
        // q1 = 16, q2 = 0: the larger perpendicular distance counts
        {{0, 0, 0}, {1, 0, 0}, {3, 4, 0}, {0.6, 0.8, 0}, 1.0, 4.0 / 3.0 + 4.0, 1e-14},
        // perpendicular: the cap, even far apart
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 1.0, 1e8, 0.0},
        {{0, 0, 0}, {1, 0, 0}, {1e6, -1e6, 3}, {0, 0, 1}, 1.0, 1e8, 0.0},
    };
    for (const Case& c : cases) {
        const ScaleTripletMetric metric(c.scale);
        const triplet t1 = make(c.c1, c.u1), t2 = make(c.c2, c.u2);
        EXPECT_NEAR(metric(t1, t2), c.expected, c.tolerance) << c.c2 << " / " << c.u2;
        EXPECT_EQ(metric(t1, t2), metric(t2, t1));
    }
}

TEST(Metric, OppositeDirectionsAreClose) {
    const ScaleTripletMetric metric(1.0);
    const double d = metric(make({0, 0, 0}, {1, 0, 0}), make({0, 0, 0}, {-1, 0, 0}));
    EXPECT_GT(d, 1e-16);  // tan(acos(-1)) is not quite 0
    EXPECT_LT(d, 1.3e-16);
}

TEST(Metric, ClampsACosineJustAboveOne) {
    // a unit vector whose dot product with itself rounds to 1 + 2^-52
    const Point u(0.15659810000707647, 0.987662409467007, 0);
    ASSERT_GT(u * u, 1.0);
    const ScaleTripletMetric metric(1.0);
    EXPECT_EQ(metric(make({1, 2, 3}, u), make({1, 2, 3}, u)), 0.0);
    // and just below -1 to -1, whose angle term is the tiny tan(acos(-1)), not NaN
    EXPECT_LT(metric(make({1, 2, 3}, u), make({1, 2, 3}, Point(0, 0, 0) - u)), 1.3e-16);
}

TEST(Metric, CapOnlyBelowTheThreshold) {
    const ScaleTripletMetric metric(1.0);
    const triplet t1 = make({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(metric(t1, make({0, 0, 0}, {0.99e-8, 1, 0})), 1e8);
    const double above = metric(t1, make({0, 0, 0}, {1.01e-8, 1, 0}));
    EXPECT_NE(above, 1e8);
    EXPECT_NEAR(above, 1e8 / 1.01, 1e3);
}

TEST(Metric, NaNDirectionGivesNaN) {
    const ScaleTripletMetric metric(1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(metric(make({0, 0, 0}, {nan, 0, 0}), make({1, 0, 0}, {1, 0, 0}))));
}

// Tests of Point and PointCloud: construction checks, assignment that keeps the target's
// clusters and index, equality and arithmetic, and whole-cloud assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cloud/point.h"

// Pins down which parts of a point travel with which operation. Constructors and copy construction
// carry coordinates, cluster ids and index, while assignment, equality and the arithmetic
// operators deal in coordinates alone. The cloud tests at the end build on this: slots the target
// already has follow the point's assignment rule, and slots it gains are full copies.
TEST(Point, VectorConstructorsNeedThreeValues) {
    for (const std::vector<double>& v :
         {std::vector<double>{1, 2}, std::vector<double>{1, 2, 3, 4}, std::vector<double>{}}) {
        // The try block is there so that the message can be compared as well as the type. FAIL()
        // returns from the test, so the first vector wrongly accepted ends it.
        try {
            Point p(v);
            FAIL() << "accepted " << v.size() << " values";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Point::Point(): point must be of dimension 3");
        }
        EXPECT_THROW(Point(v, {1}), std::invalid_argument);
    }
    const Point p(std::vector<double>{1, 2, 3}, {4, 5});
    EXPECT_EQ(p.as_vector(), std::vector<double>({1, 2, 3}));
    EXPECT_EQ(p.cluster_ids, std::set<std::size_t>({4, 5}));
    EXPECT_TRUE(Point(std::vector<double>{1, 2, 3}).cluster_ids.empty());
    EXPECT_EQ(Point(1, 2, 3, 7).index, 7u);
}

TEST(Point, AssignmentCopiesCoordinatesOnly) {
    const Point q(1, 2, 3, std::set<std::size_t>{9});
    Point p(7, 8, 9, 4);
    p.cluster_ids = {1, 2};
    p = q;
    EXPECT_EQ(p.as_vector(), std::vector<double>({1, 2, 3}));
    EXPECT_EQ(p.cluster_ids, std::set<std::size_t>({1, 2}));
    EXPECT_EQ(p.index, 4u);

    Point r(7, 8, 9, 4);
    // An assignment from a temporary that took everything would leave index 6 here instead of 4.
    r = Point(5, 5, 5, 6);  // also from a temporary
    EXPECT_EQ(r.index, 4u);

    Point source(1, 2, 3, 11);
    source.cluster_ids = {3};
    // Copy construction is the counterpart to the assignments above: clusters {3} and index 11
    // must come along.
    const Point copy(source);
    EXPECT_EQ(copy.as_vector(), source.as_vector());
    EXPECT_EQ(copy.cluster_ids, source.cluster_ids);
    EXPECT_EQ(copy.index, 11u);
}

TEST(Point, EqualityLooksAtCoordinatesOnly) {
    EXPECT_TRUE(Point(1, 2, 3, std::set<std::size_t>{1}) ==
                Point(1, 2, 3, std::set<std::size_t>{2}));
    // Zeros of either sign are equal and NaN differs from itself, so equality follows
    // floating-point comparison, not the stored bits.
    EXPECT_TRUE(Point(0.0, 0, 0) == Point(-0.0, 0, 0));
    const Point nan(std::nan(""), 0, 0);
    EXPECT_FALSE(nan == nan);
}

TEST(Point, Arithmetic) {
    // Exact comparison works because 9 + 16 = 25 and its root 5 have no rounding.
    EXPECT_EQ(Point(3, 4, 0).norm(), 5.0);
    EXPECT_EQ(Point(3, 4, 0).squared_norm(), 25.0);
    // Point times point is the dot product: 4 + 10 + 18 = 32.
    EXPECT_EQ(Point(1, 2, 3) * Point(4, 5, 6), 32.0);

    const Point a(1, 2, 3, std::set<std::size_t>{1});
    const Point b(1, 1, 1, std::set<std::size_t>{2});
    const Point sum = a + b;
    EXPECT_EQ(sum.as_vector(), std::vector<double>({2, 3, 4}));
    EXPECT_TRUE(sum.cluster_ids.empty());
    EXPECT_TRUE((a - b).cluster_ids.empty());
    EXPECT_EQ((a - b).as_vector(), std::vector<double>({0, 1, 2}));
    EXPECT_EQ((a / 2.0).as_vector(), std::vector<double>({0.5, 1, 1.5}));
    EXPECT_TRUE((a / 2.0).cluster_ids.empty());
    EXPECT_EQ((a * 2.0).as_vector(), std::vector<double>({2, 4, 6}));
    EXPECT_EQ((2.0 * a).as_vector(), std::vector<double>({2, 4, 6}));
    // Dividing by zero is not refused; 1 / 0.0 gives infinity.
    EXPECT_TRUE(std::isinf((a / 0.0).x));

    std::ostringstream out;
    out << Point(1, 2.5, -3);
    EXPECT_EQ(out.str(), "1 2.5 -3");
}

TEST(PointCloud, FlagsStartFalseAndAreIndependent) {
    PointCloud cloud;
    EXPECT_TRUE(cloud.empty());
    EXPECT_FALSE(cloud.is2d());
    EXPECT_FALSE(cloud.isOrdered());
    cloud.set2d(true);
    EXPECT_TRUE(cloud.is2d());
    EXPECT_FALSE(cloud.isOrdered());
    cloud.setOrdered(true);
    const PointCloud copy(cloud);
    EXPECT_TRUE(copy.is2d());
    EXPECT_TRUE(copy.isOrdered());
}

TEST(PointCloud, AssignmentFollowsPointAssignment) {
    PointCloud source;
    source.push_back(Point(1, 1, 1, 10));
    source.push_back(Point(2, 2, 2, 11));
    source.push_back(Point(3, 3, 3, 12));
    source[2].cluster_ids = {5};
    source.setOrdered(true);

    PointCloud target;
    target.push_back(Point(9, 9, 9, 0));
    target[0].cluster_ids = {7};
    // Slot 0 exists already, so it takes coordinates (1, 1, 1) but keeps index 0 and cluster 7.
    // Slots 1 and 2 are new and arrive with their source's index and clusters.
    target = source;
    ASSERT_EQ(target.size(), 3u);
    EXPECT_EQ(target[0].as_vector(), std::vector<double>({1, 1, 1}));
    EXPECT_EQ(target[0].index, 0u);  // kept by the target
    EXPECT_EQ(target[0].cluster_ids, std::set<std::size_t>({7}));
    EXPECT_EQ(target[2].index, 12u);  // copied whole
    EXPECT_EQ(target[2].cluster_ids, std::set<std::size_t>({5}));
    EXPECT_TRUE(target.isOrdered());

    PointCloud shorter;
    shorter.push_back(Point(4, 4, 4, 20));
    // Shrinking drops the extra slots. The remaining one still has index 0 after two assignments,
    // while the ordered flag follows the source back to false.
    target = shorter;
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target[0].as_vector(), std::vector<double>({4, 4, 4}));
    EXPECT_EQ(target[0].index, 0u);
    EXPECT_FALSE(target.isOrdered());

    PointCloud empty;
    empty = source;  // into an empty cloud: a full copy
    EXPECT_EQ(empty[1].index, 11u);
}

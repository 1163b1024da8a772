// Tests of position smoothing: neighbourhoods with an inclusive bound, the copy path, and
// sums in the tree order of the range query.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "cloud/smoothing.h"
#include "kdtree/kdtree.h"

namespace {

// Smooths small clouds on the x axis, where the means can be worked out by hand, then random
// clouds checked against the tree's own range query. Points are numbered from 10, so a kept index
// cannot be mistaken for a position. Smoothing appends to its output, which is why most tests hand
// it an empty cloud. A zero radius behaves differently from the others: it copies points whole,
// with their clusters and both flags.
PointCloud on_x_axis(const std::vector<double>& xs) {
    PointCloud cloud;
    for (std::size_t i = 0; i < xs.size(); ++i) cloud.push_back(Point(xs[i], 0.0, 0.0, 10 + i));
    return cloud;
}

std::vector<double> xs_of(const PointCloud& cloud) {
    std::vector<double> xs;
    for (const Point& p : cloud) xs.push_back(p.x);
    return xs;
}

}  // namespace

TEST(Smoothing, MovesPointsToTheirNeighbourhoodMean) {
    struct Case {
        double r;
        std::vector<double> expected;
    };
    // With r = 1.5 the points 0 and 1 average to 0.5 and 10 has only itself. A radius of 0.5 joins
    // nothing, 100 joins all three into 11 / 3, and -1.5 acts like 1.5.
    const std::vector<Case> cases = {
        {1.5, {0.5, 0.5, 10}},  {1.0, {0.5, 0.5, 10}},  // distance exactly r is inside
        {-1.5, {0.5, 0.5, 10}}, {0.5, {0, 1, 10}},     {100, {11.0 / 3, 11.0 / 3, 11.0 / 3}},
    };
    for (const Case& c : cases) {
        PointCloud smoothed;
        smoothen_cloud(on_x_axis({0, 1, 10}), smoothed, c.r);
        EXPECT_EQ(xs_of(smoothed), c.expected) << c.r;
    }
}

TEST(Smoothing, SmoothedPointsKeepIndexAndOrderedFlagOnly) {
    PointCloud cloud = on_x_axis({0, 1, 10});
    cloud[0].cluster_ids = {3};
    cloud.setOrdered(true);
    cloud.set2d(true);
    PointCloud smoothed;
    smoothen_cloud(cloud, smoothed, 1.5);
    ASSERT_EQ(smoothed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(smoothed[i].index, 10 + i);
        EXPECT_TRUE(smoothed[i].cluster_ids.empty());
        EXPECT_EQ(smoothed[i].y, 0.0);
        EXPECT_EQ(smoothed[i].z, 0.0);
    }
    EXPECT_TRUE(smoothed.isOrdered());
    // Unlike the ordered flag, the 2d flag is not carried over when points are averaged; with
    // radius zero it is.
    EXPECT_FALSE(smoothed.is2d());
}

TEST(Smoothing, ZeroRadiusCopies) {
    PointCloud cloud = on_x_axis({0, 1, 10});
    cloud[1].cluster_ids = {2, 5};
    cloud.setOrdered(true);
    cloud.set2d(true);
    // -0.0 compares equal to 0.0, so both must give the plain copy.
    for (double r : {0.0, -0.0}) {
        PointCloud smoothed;
        smoothen_cloud(cloud, smoothed, r);
        ASSERT_EQ(smoothed.size(), 3u);
        EXPECT_EQ(xs_of(smoothed), xs_of(cloud));
        EXPECT_EQ(smoothed[1].cluster_ids, cloud[1].cluster_ids);
        EXPECT_EQ(smoothed[2].index, 12u);
        EXPECT_TRUE(smoothed.isOrdered());
        EXPECT_TRUE(smoothed.is2d());
    }
    PointCloud empty;
    // An empty cloud is accepted with radius zero, whereas a radius of 1.0 throws.
    smoothen_cloud(PointCloud(), empty, 0.0);
    EXPECT_TRUE(empty.empty());
}

TEST(Smoothing, AppendsEvenIntoItsOwnInput) {
    PointCloud smoothed = on_x_axis({7});
    // The 7 already in the output stays in front and takes no part in the means, which come from
    // the input alone.
    smoothen_cloud(on_x_axis({0, 1}), smoothed, 2);
    EXPECT_EQ(xs_of(smoothed), (std::vector<double>{7, 0.5, 0.5}));

    PointCloud cloud = on_x_axis({0, 1});
    // Input and output are the same object, so the originals must stay and only they may be
    // smoothed: two points become four, and the appended ones are not processed again.
    smoothen_cloud(cloud, cloud, 2);
    EXPECT_EQ(xs_of(cloud), (std::vector<double>{0, 1, 0.5, 0.5}));
}

TEST(Smoothing, NaNRadiusGivesNaNPoints) {
    PointCloud smoothed;
    smoothen_cloud(on_x_axis({0, 1}), smoothed, std::numeric_limits<double>::quiet_NaN());
    ASSERT_EQ(smoothed.size(), 2u);
    // The input has z = 0.0, so a NaN there must come from the smoothing itself.
    EXPECT_TRUE(std::isnan(smoothed[0].x) && std::isnan(smoothed[1].z));
}

TEST(Smoothing, EmptyCloudIsRefusedByTheTree) {
    PointCloud smoothed;
    EXPECT_THROW(smoothen_cloud(PointCloud(), smoothed, 1.0), std::invalid_argument);
}

// Against the tree's copying range query: the sums run in its order, to the last bit.
TEST(Smoothing, MatchesThePublicRangeQuery) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    for (int round = 0; round < 10; ++round) {
        PointCloud cloud;
        std::vector<Kdtree::KdNode> entries;
        for (int i = 0; i < 300; ++i) {
            // The y values sit near 1e5 and differ by at most 0.002, so their sums round at nearly
            // every step and adding them in another order can change the last bits.
            cloud.push_back(Point(coord(rng), coord(rng) * 1e-3 + 1e5, coord(rng)));
            entries.emplace_back(cloud.back().as_vector(), nullptr, i);
        }
        // The radius grows from 0.2 to 1.1 over the rounds, so both small and large neighbourhoods
        // are summed.
        const double r = 0.2 + 0.1 * round;
        PointCloud smoothed;
        smoothen_cloud(cloud, smoothed, r);

        Kdtree::KdTree tree(&entries, 2);
        for (std::size_t i = 0; i < cloud.size(); ++i) {
            std::vector<Kdtree::KdNode> found;
            tree.range_nearest_neighbors(cloud[i].as_vector(), r, &found);
            double sx = 0.0, sy = 0.0, sz = 0.0;
            for (const auto& e : found) {
                sx += e.coords[0];
                sy += e.coords[1];
                sz += e.coords[2];
            }
            // The query point lies at distance 0 from itself and is found too, so n is at least 1.
            // Dividing once after summing matters, since dividing each term would round
            // differently.
            const double n = static_cast<double>(found.size());
            ASSERT_EQ(smoothed[i].x, sx / n) << round << " " << i;
            ASSERT_EQ(smoothed[i].y, sy / n) << round << " " << i;
            ASSERT_EQ(smoothed[i].z, sz / n) << round << " " << i;
        }
    }
}

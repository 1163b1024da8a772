// Tests of the neighbour-distance statistics behind dNN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "cloud/neighbour_stats.h"
#include "kdtree/kdtree.h"

namespace {

// With y and z at zero, a squared distance is just the squared difference of two x values, which
// keeps the expected figures easy to work out by hand.
PointCloud on_x_axis(const std::vector<double>& xs) {
    PointCloud cloud;
    for (double x : xs) cloud.push_back(Point(x, 0.0, 0.0));
    return cloud;
}

}  // namespace

TEST(NeighbourStats, MeanSquareDistances) {
    struct Case {
        std::vector<double> xs;
        std::int32_t k;
        std::vector<double> expected;
    };
    // For {0, 1, 3} with k = 2 the means are (1 + 9) / 2 = 5, (1 + 4) / 2 = 2.5 and (9 + 4) / 2 =
    // 6.5. These are exact in binary, so the results can be compared without a tolerance.
    const std::vector<Case> cases = {
        {{0, 2, 5, 9}, 1, {4, 4, 9, 16}},
        {{0, 1, 3}, 2, {5, 2.5, 6.5}},
        {{0, 1, 3}, 10, {5, 2.5, 6.5}},  // fewer points than k: all others
        {{0, 0, 1}, 1, {0, 0, 1}},       // a coincident twin counts at distance 0
    };
    for (const Case& c : cases) {
        std::vector<double> msd;
        compute_mean_square_distance(on_x_axis(c.xs), msd, c.k);
        EXPECT_EQ(msd, c.expected);
    }
}

TEST(NeighbourStats, AppendsAndGivesNaNWithoutNeighbours) {
    // The vector starts with one value to show that results are added behind what the caller
    // already holds.
    std::vector<double> msd = {42.0};
    compute_mean_square_distance(on_x_axis({0, 1}), msd, 0);
    ASSERT_EQ(msd.size(), 3u);
    EXPECT_EQ(msd[0], 42.0);
    EXPECT_TRUE(std::isnan(msd[1]) && std::isnan(msd[2]));

    // k = -1 asks for no entry at all; that too is a mean over nothing.
    msd.clear();
    compute_mean_square_distance(on_x_axis({0, 1}), msd, -1);
    ASSERT_EQ(msd.size(), 2u);
    EXPECT_TRUE(std::isnan(msd[0]));
}

TEST(NeighbourStats, FirstQuartile) {
    // The squared nearest-neighbour distances are 4, 4, 9 and 16 here.
    EXPECT_EQ(first_quartile(on_x_axis({0, 2, 5, 9})), 4.0);
    EXPECT_EQ(first_quartile(on_x_axis({0, 0, 1})), 0.0);
    EXPECT_EQ(first_quartile(on_x_axis({3, 3, 3, 3, 3})), 0.0);
    // A lone point has no neighbour, which gives NaN and not an exception; only the empty cloud
    // throws.
    EXPECT_TRUE(std::isnan(first_quartile(on_x_axis({1}))));
    // Eight points: the third smallest nearest-neighbour distance (squared).
    EXPECT_EQ(first_quartile(on_x_axis({0, 1, 3, 6, 10, 15, 21, 28})), 4.0);
}

TEST(NeighbourStats, EmptyCloudIsRefusedByTheTree) {
    std::vector<double> msd;
    try {
        compute_mean_square_distance(PointCloud(), msd, 1);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "kdtree::KdTree(): argument nodes must not be empty");
    }
    EXPECT_THROW(first_quartile(PointCloud()), std::invalid_argument);
}

// Against the tree's copying query: same values to the last bit on random clouds with ties.
TEST(NeighbourStats, MatchesThePublicQuery) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> coord(0, 6);
    for (int round = 0; round < 20; ++round) {
        PointCloud cloud;
        std::vector<Kdtree::KdNode> entries;
        for (int i = 0; i < 150; ++i) {
            // Seven steps per axis make many equal distances and some coincident points among the
            // 150.
            cloud.push_back(Point(coord(rng) * 0.5, coord(rng) * 0.25, coord(rng) * 0.1));
            entries.emplace_back(cloud.back().as_vector());
        }
        const std::int32_t k = 1 + round % 6;
        std::vector<double> msd;
        compute_mean_square_distance(cloud, msd, k);

        Kdtree::KdTree tree(&entries, 2);
        for (std::size_t i = 0; i < cloud.size(); ++i) {
            std::vector<Kdtree::KdNode> result;
            std::vector<double> distances;
            // The query point is itself in the tree, so one more neighbour than k is asked for.
            tree.k_nearest_neighbors(cloud[i].as_vector(), static_cast<std::size_t>(k) + 1, &result,
                                     &distances, nullptr);
            // The first entry is the point itself or a coincident twin; both lie at distance 0, so
            // it does not matter which one is dropped.
            distances.erase(distances.begin());
            double sum = 0.0;
            for (double d : distances) sum += d;
            // Exact equality holds only if both sides add the same squared distances in the same
            // order, as floating-point sums depend on it.
            ASSERT_EQ(msd[i], sum / static_cast<double>(distances.size())) << round << " " << i;
        }
    }
}

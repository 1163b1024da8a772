// Tests of gap splitting: the building blocks, the cases of a line with a gap, and the
// linear-memory max_step against the all-pairs path on random clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "postprocess/gap_split.h"
#include "reference/gap_split_reference.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;

// Points on the x axis; cluster positions address them through a shuffled-in index list so
// that positions and point indices differ.
struct LineCloud {
    PointCloud cloud;
    std::vector<std::size_t> cluster;

    explicit LineCloud(const std::vector<double>& xs) {
        cloud.push_back(Point(-100.0, 0.0, 0.0));  // not in the cluster
        for (double x : xs) {
            cluster.push_back(cloud.size());
            cloud.push_back(Point(x, 0.0, 0.0));
        }
    }
};

Group split(const LineCloud& line, double dmax, std::size_t min_size) {
    Group out;
    max_step(out, line.cluster, line.cloud, dmax, min_size);
    return out;
}

}  // namespace

TEST(GapSplit, LineWithAGap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LineCloud line({0, 1, 2, 10, 11, 12});
    const Group whole = {{1, 2, 3, 4, 5, 6}};
    struct Case {
        double dmax;
        std::size_t min_size;
        Group expected;
    };
    const std::vector<Case> cases = {
        {3, 3, {{1, 2, 3}, {4, 5, 6}}},
        {-3, 3, {{1, 2, 3}, {4, 5, 6}}},  // only the square counts
        {3, 4, {}},                       // both pieces too small
        {9, 100, whole},                  // nothing removed: whole, whatever the size
        {8, 100, whole},                  // gap of exactly dmax stays
        {nan, 100, whole},                // nothing compares greater than NaN
        {0, 1, {{1}, {2}, {3}, {4}, {5}, {6}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(line, c.dmax, c.min_size), c.expected) << c.dmax << " " << c.min_size;
}

TEST(GapSplit, SmallPiecesDropAndTinyClustersSurvive) {
    EXPECT_EQ(split(LineCloud({0, 1, 2, 10}), 3, 3), (Group{{1, 2, 3}}));
    EXPECT_EQ(split(LineCloud({7}), 0, 5), (Group{{1}}));
    EXPECT_EQ(split(LineCloud({}), 0, 0), Group{});
    // Coincident points stay connected at dmax 0; the tree joins 3 to 4 and to 5, and the
    // stack takes the last pushed first.
    EXPECT_EQ(split(LineCloud({0, 0, 5, 5, 5}), 0, 2), (Group{{1, 2}, {3, 5, 4}}));
}

TEST(GapSplit, PiecesAreAppendedAfterWhatOutHolds) {
    const LineCloud line({0, 1, 2, 10, 11, 12});
    Group out = {{42}};
    max_step(out, line.cluster, line.cloud, 3, 3);
    EXPECT_EQ(out, (Group{{42}, {1, 2, 3}, {4, 5, 6}}));
}

TEST(GapSplit, BuildingBlocks) {
    PointCloud cloud;
    for (double x : {0.0, 3.0, 1.0, 7.0}) cloud.push_back(Point(x, 0.0, 0.0));
    const std::vector<std::size_t> cluster = {0, 1, 2, 3};

    std::vector<Edge> edges;
    create_edges(edges, cloud, cluster);
    ASSERT_EQ(edges.size(), 6u);
    EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end(),
                               [](const Edge& a, const Edge& b) { return a.weight < b.weight; }));
    EXPECT_EQ(edges.front().u, 0u);
    EXPECT_EQ(edges.front().v, 2u);
    EXPECT_EQ(edges.front().weight, 1.0);  // squared
    EXPECT_EQ(edges.back().weight, 49.0);

    std::vector<Edge> tree;
    mst(edges, tree, 4);
    ASSERT_EQ(tree.size(), 3u);
    const std::vector<double> accepted = {tree[0].weight, tree[1].weight, tree[2].weight};
    EXPECT_EQ(accepted, (std::vector<double>{1.0, 4.0, 16.0}));

    remove_edge(tree, 2.0);  // weight 4 equals the bound and stays
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[1].weight, 4.0);

    std::vector<std::vector<std::size_t>> adj(4);
    create_adj(adj, tree);
    EXPECT_EQ(adj, (std::vector<std::vector<std::size_t>>{{2}, {2}, {0, 1}, {}}));
}

TEST(GapSplit, DepthFirstVisitsTheLastPushedNeighbourFirst) {
    // A star around 0 with a tail on 1: the explicit stack takes 3, then 2, then 1 and 4.
    const std::vector<std::vector<std::size_t>> adj = {{1, 2, 3}, {0, 4}, {0}, {0}, {1}};
    const std::vector<std::size_t> cluster = {10, 11, 12, 13, 14};
    std::vector<bool> visited(5, false);
    std::vector<std::size_t> component = {99};
    dfs_util(component, 0, visited, cluster, adj);
    EXPECT_EQ(component, (std::vector<std::size_t>{99, 10, 13, 12, 11, 14}));
    EXPECT_EQ(std::count(visited.begin(), visited.end(), true), 5);
}

TEST(GapSplit, DeepChainNeedsNoRecursion) {
    std::vector<double> xs(200000);
    for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<double>(i);
    const LineCloud line(xs);
    std::vector<std::vector<std::size_t>> adj(xs.size());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) create_adj(adj, {{i, i + 1, 1.0}});
    std::vector<bool> visited(xs.size(), false);
    std::vector<std::size_t> component;
    dfs_util(component, 0, visited, line.cluster, adj);
    EXPECT_EQ(component, line.cluster);
}

// The linear-memory max_step against the all-pairs path: same pieces, same order inside.
TEST(GapSplit, MatchesAllPairsPathOnRandomClusters) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> coord(0.0, 10.0);
    std::uniform_int_distribution<int> grid(0, 4);
    for (int round = 0; round < 300; ++round) {
        // Every third round on a small integer grid: many equal weights and coincident points.
        const bool on_grid = round % 3 == 2;
        const bool flat = round % 5 == 0;
        PointCloud cloud;
        const std::size_t cloud_size = 1 + static_cast<std::size_t>(rng() % 80);
        for (std::size_t i = 0; i < cloud_size; ++i) {
            auto next = [&] { return on_grid ? static_cast<double>(grid(rng)) : coord(rng); };
            const double x = next(), y = next(), z = flat ? 0.0 : next();
            cloud.push_back(Point(x, y, z));
        }
        std::vector<std::size_t> cluster;
        for (std::size_t i = 0; i < cloud_size; ++i)
            if (rng() % 4 != 0) cluster.push_back(i);
        const double dmax = on_grid ? 1.0 : 0.5 + 2.0 * coord(rng) / 10.0;
        const std::size_t min_size = 1 + rng() % 4;

        Group fast = {{7}}, reference = {{7}};
        max_step(fast, cluster, cloud, dmax, min_size);
        max_step_all_pairs(reference, cluster, cloud, dmax, min_size);
        ASSERT_EQ(fast, reference) << "round " << round;
    }
}

TEST(GapSplit, NaNCoordinatesMatchAllPairsPath) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PointCloud cloud;
    for (double x : {0.0, 1.0, nan, 5.0, 6.0, nan, 2.0}) cloud.push_back(Point(x, 0.0, 0.0));
    const std::vector<std::size_t> cluster = {0, 1, 2, 3, 4, 5, 6};
    Group fast, reference;
    max_step(fast, cluster, cloud, 1.5, 1);
    max_step_all_pairs(reference, cluster, cloud, 1.5, 1);
    EXPECT_EQ(fast, reference);
}

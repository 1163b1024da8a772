// The kd-tree spanning tree of gap splitting against Kruskal over all pairs: the same edges in
// the same order with the same weight bits, ties and fallbacks included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/euclidean_mst.h"
#include "omp_threads.h"
#include "postprocess/gap_split.h"

namespace {

// Members are indices into the cloud, while the edges of a tree number positions within members.
// The two differ here on purpose, so mixing them up changes the result.
struct Cluster {
    PointCloud cloud;
    std::vector<std::size_t> members;
};

// The cloud's points in a shuffled order of positions, with one point left out of the cluster.
Cluster cluster_of(const std::vector<Point>& points, unsigned seed) {
    Cluster c;
    // The outsider takes index 0, which shifts every member's index by one. If it slipped into a
    // tree, its distance would show at once.
    c.cloud.push_back(Point(1e9, 1e9, 1e9));
    for (const Point& p : points) {
        c.members.push_back(c.cloud.size());
        c.cloud.push_back(p);
    }
    std::mt19937 rng(seed);
    std::shuffle(c.members.begin(), c.members.end(), rng);
    return c;
}

// Reference path: create_edges lists every pair by ascending weight and mst accepts those that
// join two components. That is n(n-1)/2 edges, or 319,600 for the 800 points of the helix, which
// keeps these cases small.
std::vector<Edge> kruskal(const Cluster& c) {
    std::vector<Edge> edges, tree;
    create_edges(edges, c.cloud, c.members);
    mst(edges, tree, c.members.size());
    return tree;
}

// The ASSERT macros return from this helper only, so a mismatch ends this comparison and the
// caller carries on with the next case. The label in what tells which case failed.
void expect_same_tree(const std::vector<Edge>& got, const std::vector<Edge>& expected,
                      const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].u, expected[k].u) << what << ", edge " << k;
        ASSERT_EQ(got[k].v, expected[k].v) << what << ", edge " << k;
        // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 as equal, and it lets
        // identical NaN weights match.
        ASSERT_EQ(std::memcmp(&got[k].weight, &expected[k].weight, sizeof(double)), 0)
            << what << ", edge " << k;
    }
}

TEST(EuclideanMst, SameTreeAsKruskalOverAllPairs) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<Point> scattered, flat, grid, duplicates, helix, far_apart;
    for (int i = 0; i < 700; ++i) scattered.push_back(Point(unit(rng), unit(rng), unit(rng)));
    for (int i = 0; i < 700; ++i) flat.push_back(Point(unit(rng), unit(rng), 0.0));
    // equal weights everywhere: the pair of positions decides
    for (int i = 0; i < 600; ++i) grid.push_back(Point(i % 9, (i / 9) % 7, i / 63));
    // 500 points share at most 4 * 3 = 12 places, so most of the tree's edges have weight 0 and
    // order alone decides between them.
    for (int i = 0; i < 500; ++i)
        duplicates.push_back(
            Point(static_cast<double>(rng() % 4), static_cast<double>(rng() % 3), 0.0));
    for (int i = 0; i < 800; ++i) {
        // The parameter jumps by 1 after i = 400, which leaves one long edge in the tree.
        const double t = 0.03 * i + (i > 400 ? 1.0 : 0.0);
        helix.push_back(
            Point(std::cos(t) + noise(rng), std::sin(t) + noise(rng), 0.1 * t + noise(rng)));
    }
    // Squares reach about 1e280, still finite, next to terms near 1e-280 that vanish in the sum.
    for (int i = 0; i < 300; ++i)
        far_apart.push_back(Point(1e140 * unit(rng), -1e-140 * unit(rng), unit(rng)));
    std::vector<Point> with_nan = scattered;
    with_nan.resize(200);
    // Each distance to this point is NaN, which no comparison can order.
    with_nan[17].y = std::numeric_limits<double>::quiet_NaN();
    std::vector<Point> huge = flat;
    huge.resize(200);
    // The square of 1e200 overflows, so each edge to this point has infinite weight and they all
    // tie.
    huge[3].x = 1e200;
    const struct {
        const char* what;
        std::vector<Point> points;
    } cases[] = {
        {"scattered", scattered},
        {"flat", flat},
        {"grid", grid},
        {"duplicates", duplicates},
        {"helix with a gap", helix},
        {"far apart", far_apart},
        {"a NaN coordinate", with_nan},
        {"beyond 1e150", huge},
        {"none", {}},
        {"one", {Point(1, 2, 3)}},
        {"two", {Point(1, 2, 3), Point(1, 2, 3)}},
        {"three", {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0)}},
    };
    for (const auto& c : cases) {
        const Cluster cluster = cluster_of(c.points, 9);
        std::vector<Edge> got{{7, 8, 9.0}};  // appended to, not replaced
        euclidean_mst(got, cluster.members, cluster.cloud);
        std::vector<Edge> expected{{7, 8, 9.0}};
        const std::vector<Edge> tree = kruskal(cluster);
        expected.insert(expected.end(), tree.begin(), tree.end());
        expect_same_tree(got, expected, c.what);

        // grown from the tree of a part: one point, about half, all but a few, all
        Cluster sorted = cluster;
        // Sorting renumbers the positions, which changes both the edge ends and the choice among
        // ties, so the reference tree is computed again.
        std::sort(sorted.members.begin(), sorted.members.end());
        const std::vector<std::size_t>& members = sorted.members;
        expected = {{7, 8, 9.0}};
        const std::vector<Edge> sorted_tree = kruskal(sorted);
        expected.insert(expected.end(), sorted_tree.begin(), sorted_tree.end());
        std::mt19937 rng(11);
        for (const double share : {0.0, 0.5, 0.97, 1.0}) {
            std::vector<std::size_t> part;
            // The middle member is taken whatever the share, so a part is empty only when the
            // cluster is. Share 0 thus gives a single point and share 1 the whole cluster.
            for (std::size_t i = 0; i < members.size(); ++i)
                if (i == members.size() / 2 || std::bernoulli_distribution(share)(rng))
                    part.push_back(members[i]);
            // The edges of part_tree number positions within part, not within members, so the two
            // are handed over together.
            std::vector<Edge> part_tree, grown{{7, 8, 9.0}};
            euclidean_mst(part_tree, part, cluster.cloud);
            euclidean_mst_grown(grown, members, part, part_tree, cluster.cloud);
            expect_same_tree(
                grown, expected,
                std::string(c.what) + " grown from " + std::to_string(part.size()) + " points");
        }
    }
}

// Large enough for whole kd-tree nodes to fall in one component, which the searches skip.
TEST(EuclideanMst, SameTreeAsPrimOnLargerClouds) {
    std::mt19937_64 rng(6);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point> curve, clumps;
    for (int i = 0; i < 6000; ++i) {
        const double t = 0.004 * i;
        curve.push_back(Point(t + noise(rng), std::sin(t) + noise(rng), noise(rng)));
    }
    // dense clumps, strands between some of them and sparse noise around, in a plane
    for (int i = 0; i < 5000; ++i) {
        // 7 and 5 have no common factor, so each clump receives points of all three kinds.
        const int clump = i % 7;
        if (i % 5 == 0)
            clumps.push_back(Point(8 * unit(rng), 8 * unit(rng), 0.0));
        else if (i % 5 == 1)
            clumps.push_back(Point(clump + unit(rng), clump + noise(rng), 0.0));
        else
            clumps.push_back(Point(clump + 0.3 * unit(rng), 0.3 * unit(rng) - clump, 0.0));
    }
    for (const auto& c : {std::make_pair("curve", curve), std::make_pair("clumps", clumps)}) {
        const Cluster cluster = cluster_of(c.second, 10);
        std::vector<Edge> got, expected;
        euclidean_mst(got, cluster.members, cluster.cloud);
        // Prim's algorithm serves as the reference here because listing all pairs of 6000 points
        // would take 17,997,000 edges.
        euclidean_mst_prim(expected, cluster.members, cluster.cloud);
        expect_same_tree(got, expected, c.first);

        // grown from a part that misses a stretch and scattered points
        std::vector<std::size_t> members = cluster.members, part;
        std::sort(members.begin(), members.end());
        expected.clear();
        euclidean_mst_prim(expected, members, cluster.cloud);
        // Sorted members follow the order in which the points were made, so positions 2001 to 2599
        // are one connected stretch of the curve. Every ninth point is missing as well, which
        // mixes a large hole with scattered ones.
        for (std::size_t i = 0; i < members.size(); ++i)
            if (!(i % 9 == 0 || (i > 2000 && i < 2600))) part.push_back(members[i]);
        std::vector<Edge> part_tree, grown;
        euclidean_mst(part_tree, part, cluster.cloud);
        euclidean_mst_grown(grown, members, part, part_tree, cluster.cloud);
        expect_same_tree(grown, expected, std::string(c.first) + " grown");
    }
}

// Past the size at which the searches share the threads: the tree of one thread, ties included.
TEST(EuclideanMst, SameTreeOnAnyNumberOfThreads) {
    std::mt19937_64 rng(8);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point> points;
    for (int i = 0; i < 12000; ++i) {
        const double t = 0.002 * i;
        points.push_back(Point(t + noise(rng), std::sin(t) + noise(rng), noise(rng)));
    }
    for (int i = 0; i < 8000; ++i) points.push_back(Point(i % 20, (i / 20) % 20, 5 + i / 400));
    for (int i = 0; i < 4000; ++i) points.push_back(Point(30 * unit(rng), 30 * unit(rng), 0.0));
    const Cluster cluster = cluster_of(points, 12);
    std::vector<std::size_t> members = cluster.members, part;
    std::sort(members.begin(), members.end());
    for (std::size_t i = 0; i < members.size(); ++i)
        if (!(i % 7 == 0 || (i > 3000 && i < 5000))) part.push_back(members[i]);
    auto trees = [&](int threads) {
        const Threads use(threads);
        std::vector<Edge> whole, part_tree, grown;
        euclidean_mst(whole, cluster.members, cluster.cloud);
        euclidean_mst(part_tree, part, cluster.cloud);
        euclidean_mst_grown(grown, members, part, part_tree, cluster.cloud);
        return std::make_pair(whole, grown);
    };
    const auto one = trees(1);
    const auto several = trees(4);
    ASSERT_EQ(one.first.size(), points.size() - 1);
    expect_same_tree(several.first, one.first, "whole, 4 threads");
    expect_same_tree(several.second, one.second, "grown, 4 threads");
}

}  // namespace

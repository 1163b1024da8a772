// The triplet clustering stage: mean and sd, the distance matrix, the explicit and the
// automatic cut, what is reported and when, and the whole stage on crossing lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "hclust/condensed_matrix.h"
#include "hclust/hclust.h"
#include "hclust/triplet_stage/triplet_clustering.h"
#include "postprocess/cleanup.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;
const double nan = std::numeric_limits<double>::quiet_NaN();

// Triplets along parallel lines x = const at heights y: with scale 1 the distance of two of
// them is exactly |y1 - y2|, so single linkage merges at the gaps of the sorted heights.
std::vector<triplet> parallel_triplets(const std::vector<double>& y) {
    std::vector<triplet> ts;
    for (const double v : y) {
        triplet t;
        t.centroid = Point(0.0, v, 0.0);
        t.axis = Point(1.0, 0.0, 0.0);
        ts.push_back(t);
    }
    return ts;
}

// Heights in integer steps, turned into distances by the scale.
std::vector<triplet> with_gaps(const std::vector<double>& gaps) {
    std::vector<double> y{0.0};
    for (const double g : gaps) y.push_back(y.back() + g);
    return parallel_triplets(y);
}

struct StageRun {
    Group clusters;
    double t_out = -99.0;
    std::vector<double> cdist{-99.0};
};

StageRun stage(const std::vector<triplet>& ts, double s, double t, bool tauto,
               Linkage linkage = SINGLE) {
    StageRun r;
    compute_hc(PointCloud(), r.clusters, ts, s, t, tauto, 0.0, false, linkage, &r.t_out, &r.cdist);
    return r;
}

TEST(Statistics, MeanAndSampleStandardDeviation) {
    const double v[] = {2, 4, 4, 4, 5, 5, 7, 9};
    EXPECT_DOUBLE_EQ(mean(v, 8), 5.0);
    EXPECT_DOUBLE_EQ(sd(v, 8), std::sqrt(32.0 / 7.0));
    EXPECT_TRUE(std::isnan(mean(v, 0)));
    EXPECT_TRUE(std::isnan(sd(v, 1)));
    EXPECT_EQ(sd(v, 0), 0.0);
    EXPECT_TRUE(std::signbit(sd(v, 0)));
}

TEST(DistanceMatrix, WrittenRowByRowWithTheMetric) {
    const std::vector<triplet> ts = parallel_triplets({0.0, 1.0, 3.0, 7.0});
    ScaleTripletMetric metric(0.5);
    std::vector<double> out(condensed_size(ts.size()) + 1, -1.0);
    calculate_distance_matrix(ts, PointCloud(), out.data(), metric);
    EXPECT_EQ(out, (std::vector<double>{2, 6, 14, 4, 12, 8, -1}));

    // fewer than two triplets: nothing written
    double untouched = -1.0;
    calculate_distance_matrix(parallel_triplets({1.0}), PointCloud(), &untouched, metric);
    EXPECT_EQ(untouched, -1.0);
}

TEST(ComputeHc, NoTripletsChangesNothing) {
    StageRun r;
    r.clusters = {{42}};
    compute_hc(PointCloud(), r.clusters, {}, 1.0, 0.5, true, 0.0, false, SINGLE, &r.t_out,
               &r.cdist);
    EXPECT_EQ(r.clusters, (Group{{42}}));
    EXPECT_EQ(r.t_out, -99.0);
    EXPECT_EQ(r.cdist, (std::vector<double>{-99.0}));
}

TEST(ComputeHc, OneTriplet) {
    StageRun r = stage(parallel_triplets({0.0}), 1.0, 0.4, false);
    EXPECT_EQ(r.clusters, (Group{{0}}));
    EXPECT_TRUE(r.cdist.empty());
    EXPECT_EQ(r.t_out, 0.4);
    r = stage(parallel_triplets({0.0}), 1.0, 0.4, true);
    EXPECT_EQ(r.clusters, (Group{{0}}));
    EXPECT_EQ(r.t_out, 0.0);
}

TEST(ComputeHc, ExplicitCutPerformsOnlyMergesBelowT) {
    const std::vector<triplet> two = parallel_triplets({0.0, 0.7});
    StageRun r = stage(two, 1.0, 0.7, false);
    EXPECT_EQ(r.clusters, (Group{{0}, {1}}));
    EXPECT_EQ(r.cdist, (std::vector<double>{0.7}));
    EXPECT_EQ(r.t_out, 0.7);
    EXPECT_EQ(stage(two, 1.0, 0.8, false).clusters, (Group{{0, 1}}));

    // clusters numbered by their smallest triplet, members ascending
    const std::vector<triplet> mixed = parallel_triplets({0.0, 10.0, 0.5, 10.25, 0.75});
    EXPECT_EQ(stage(mixed, 1.0, 1.0, false).clusters, (Group{{0, 2, 4}, {1, 3}}));
    EXPECT_EQ(stage(mixed, 1.0, 0.3, false).clusters, (Group{{0}, {1, 3}, {2, 4}}));
}

TEST(ComputeHc, AutomaticCutAtTheFirstJumpInTheUpperHalf) {
    const struct {
        std::vector<double> gaps;  // in units of 1/scale
        double scale;
        std::size_t clusters;
        double cut;
    } cases[] = {
        // heights 0.2 0.25 0.3 0.3 4.0 4.1: i = 3 fails, i = 4 passes
        {{4, 5, 6, 6, 80, 82}, 20.0, 3, (0.3 + 4.0) * 0.5},
        {{1, 1, 1, 1, 50}, 10.0, 2, (0.1 + 5.0) * 0.5},
        // evenly growing heights: no jump, one cluster at the largest height
        {{1, 2, 3, 4, 5}, 1.0, 1, 5.0},
        // all heights 0: the guard fails everywhere
        {{0, 0, 0, 0}, 1.0, 1, 0.0},
        // two triplets: always one cluster at their distance
        {{0.7}, 1.0, 1, 0.7},
        // a jump in the lower half (0.1 to 4.9, which would pass the test) is never the cut
        {{1, 1, 1, 1, 49, 50, 51, 52, 53, 54, 55, 56}, 10.0, 1, 5.6},
    };
    for (const auto& c : cases) {
        const StageRun r = stage(with_gaps(c.gaps), c.scale, -1.0, true);
        EXPECT_EQ(r.clusters.size(), c.clusters) << "gaps from " << c.gaps.front();
        EXPECT_EQ(r.t_out, c.cut) << "gaps from " << c.gaps.front();
        EXPECT_EQ(r.cdist.size(), c.gaps.size());
    }
    EXPECT_EQ(stage(with_gaps({4, 5, 6, 6, 80, 82}), 20.0, -1.0, true).clusters,
              (Group{{0, 1, 2, 3, 4}, {5}, {6}}));
}

TEST(ComputeHc, ReportsAreOptional) {
    const std::vector<triplet> ts = with_gaps({4, 5, 6, 6, 80, 82});
    Group without;
    compute_hc(PointCloud(), without, ts, 20.0, 0.0, true, 0.0, false, SINGLE, nullptr, nullptr);
    EXPECT_EQ(without, stage(ts, 20.0, 0.0, true).clusters);
}

TEST(ComputeHc, AppendsBehindClustersAlreadyThere) {
    Group g{{7, 8}};
    compute_hc(PointCloud(), g, parallel_triplets({0.0, 5.0}), 1.0, 1.0, false, 0.0, false, SINGLE,
               nullptr, nullptr);
    EXPECT_EQ(g, (Group{{7, 8}, {0}, {1}}));
}

TEST(ComputeHc, FailuresLeaveEverythingUnwritten) {
    std::vector<triplet> ts = parallel_triplets({0.0, 1.0, 2.0});
    for (const Linkage bad : {static_cast<Linkage>(4), static_cast<Linkage>(-1)}) {
        StageRun r;
        EXPECT_THROW(compute_hc(PointCloud(), r.clusters, ts, 1.0, 0.5, false, 0.0, false, bad,
                                &r.t_out, &r.cdist),
                     std::invalid_argument);
        EXPECT_TRUE(r.clusters.empty());
        EXPECT_EQ(r.t_out, -99.0);
        EXPECT_EQ(r.cdist, (std::vector<double>{-99.0}));
    }
    // a NaN distance under complete linkage
    ts[1].centroid = Point(nan, 1.0, 0.0);
    StageRun r;
    EXPECT_THROW(compute_hc(PointCloud(), r.clusters, ts, 1.0, 0.5, true, 0.0, false, COMPLETE,
                            &r.t_out, &r.cdist),
                 fenv_error);
    EXPECT_TRUE(r.clusters.empty());
    EXPECT_EQ(r.t_out, -99.0);
    EXPECT_EQ(r.cdist, (std::vector<double>{-99.0}));
}

// ---- the stage on a cloud ----

// Three lines through a common crossing, points 0.1 apart along each line and slightly off
// it: exact lines would leave only rounding noise in the merge heights below the jump.
PointCloud crossing_lines(std::vector<int>& line_of) {
    const double pi = std::acos(-1.0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-0.004, 0.004);
    PointCloud cloud;
    for (int line = 0; line < 3; ++line) {
        const double angle = line * pi / 3.0 + 0.2;
        for (int i = 0; i < 80; ++i) {
            const double s = -4.0 + 0.1 * i + 0.05;
            const double off = jitter(rng);
            cloud.push_back(Point(s * std::cos(angle) - off * std::sin(angle),
                                  s * std::sin(angle) + off * std::cos(angle), 0.0, cloud.size()));
            line_of.push_back(line);
        }
    }
    cloud.set2d(true);
    return cloud;
}

Group cluster_cloud(const PointCloud& cloud, const std::vector<triplet>& triplets,
                    Linkage linkage) {
    Group clusters;
    compute_hc(cloud, clusters, triplets, 0.03, 0.0, true, 0.0, false, linkage, nullptr, nullptr);
    cleanup_cluster_group(clusters, 5);
    cluster_triplets_to_points(triplets, clusters);
    return clusters;
}

TEST(TripletClusteringStage, OneClusterPerLine) {
    std::vector<int> line_of;
    const PointCloud cloud = crossing_lines(line_of);
    std::vector<triplet> triplets;
    generate_triplets(cloud, triplets, 19, 2, 0.03);
    ASSERT_GT(triplets.size(), 200u);

    const Group clusters = cluster_cloud(cloud, triplets, SINGLE);
    ASSERT_EQ(clusters.size(), 3u);
    std::set<int> lines_seen;
    for (const auto& cluster : clusters) {
        const int line = line_of[cluster.front()];
        lines_seen.insert(line);
        std::vector<std::size_t> whole_line;
        for (std::size_t i = 0; i < cloud.size(); ++i) {
            if (line_of[i] == line) whole_line.push_back(i);
        }
        EXPECT_EQ(cluster, whole_line);
    }
    EXPECT_EQ(lines_seen.size(), 3u);

    // complete and average linkage cut long noisy lines into pieces, but never join two lines
    for (const Linkage linkage : {COMPLETE, AVERAGE}) {
        for (const auto& cluster : cluster_cloud(cloud, triplets, linkage)) {
            std::set<int> lines;
            for (const std::size_t i : cluster) lines.insert(line_of[i]);
            EXPECT_EQ(lines.size(), 1u) << "linkage " << static_cast<int>(linkage);
        }
    }
}

}  // namespace

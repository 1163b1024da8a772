// Tests of thinning a cloud sampled more densely than its curves are wide: the thinned copy
// against all pairs, curves spread back to the points left out, the thickness that tells a
// strip from a curve, and the front ends' run that thins where it must and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "cloud/thinning.h"
#include "curves/curve_thickness.h"
#include "pipeline/curve_run.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;

double distance(const Point& a, const Point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// n points along a line of the given length, at random places, jittered across and along.
PointCloud jittered_line(std::size_t n, double length, double jitter, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> along(0.0, length);
    std::normal_distribution<double> off(0.0, jitter);
    PointCloud cloud;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = along(rng);
        cloud.push_back(Point(s + off(rng), 0.3 * s + off(rng), 0.0, i));
    }
    cloud.set2d(true);
    return cloud;
}

std::vector<std::size_t> all_of(const PointCloud& cloud) {
    std::vector<std::size_t> v(cloud.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = i;
    return v;
}

std::size_t largest(const Group& curves) {
    std::size_t out = 0;
    for (const auto& c : curves) out = std::max(out, c.size());
    return out;
}

}  // namespace

TEST(Thinning, KeepsThePointsNoEarlierKeptPointIsNearAndStandsInForTheRest) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    PointCloud cloud;
    for (std::size_t i = 0; i < 400; ++i) cloud.push_back(Point(u(rng), u(rng), u(rng), i));
    cloud.setOrdered(true);
    const double radius = 1.0;
    const ThinnedCloud thinned = thin_cloud(cloud, radius);
    ASSERT_EQ(thinned.cloud.size(), thinned.kept.size());
    EXPECT_TRUE(thinned.cloud.isOrdered());
    EXPECT_FALSE(thinned.cloud.is2d());
    EXPECT_LT(thinned.kept.size(), cloud.size());
    // all pairs: a point is kept exactly when no kept point before it lies within the radius,
    // and its stand-in is the first kept point within the radius
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        std::size_t first = kept.size();
        for (std::size_t k = 0; k < kept.size() && first == kept.size(); ++k)
            if (distance(cloud[kept[k]], cloud[i]) <= radius) first = k;
        if (first == kept.size()) kept.push_back(i);
        ASSERT_EQ(thinned.stand_in[i], first) << "point " << i;
    }
    EXPECT_EQ(thinned.kept, kept);
    // each kept point at the mean of the points it stands for
    std::vector<Point> sum(kept.size(), Point(0.0, 0.0, 0.0));
    std::vector<double> count(kept.size(), 0.0);
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        sum[thinned.stand_in[i]] = sum[thinned.stand_in[i]] + cloud[i];
        count[thinned.stand_in[i]] += 1.0;
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const Point mean = sum[k] / count[k];
        EXPECT_NEAR(thinned.cloud[k].x, mean.x, 1e-12);
        EXPECT_NEAR(thinned.cloud[k].y, mean.y, 1e-12);
        EXPECT_NEAR(thinned.cloud[k].z, mean.z, 1e-12);
        EXPECT_EQ(thinned.cloud[k].index, kept[k]);
    }

    const ThinnedCloud whole = thin_cloud(cloud, 0.0);
    EXPECT_EQ(whole.kept, all_of(cloud));
    EXPECT_EQ(whole.stand_in, all_of(cloud));
    for (std::size_t i = 0; i < cloud.size(); ++i) EXPECT_EQ(whole.cloud[i], cloud[i]);
}

TEST(Thinning, SpreadsEachCurveToThePointsItsKeptPointsStandFor) {
    PointCloud cloud;
    for (double x : {0.0, 0.4, 0.8, 5.0, 5.3, 9.0}) cloud.push_back(Point(x, 0.0, 0.0));
    const ThinnedCloud thinned = thin_cloud(cloud, 0.5);
    // kept: 0 (standing for 0 and 0.4), 0.8, 5.0 (for 5.3), 9.0
    ASSERT_EQ(thinned.kept, (std::vector<std::size_t>{0, 2, 3, 5}));
    const Group spread = spread_curves({{0, 1}, {1, 2}, {}, {3}}, thinned);
    EXPECT_EQ(spread, (Group{{0, 1, 2}, {2, 3, 4}, {}, {5}}));
}

TEST(CurveThickness, TellsAStripFromACurve) {
    const double dims = 2.0;
    // about 0.1 apart along the line and 0.5 across it: a strip at the scale of its spacing
    const PointCloud strip = jittered_line(1000, 100.0, 0.5, 1);
    EXPECT_GT(curve_thickness({all_of(strip)}, strip, dims, ThicknessOptions()), 1.5);
    // 1 apart and 0.1 across
    const PointCloud curve = jittered_line(100, 100.0, 0.1, 2);
    EXPECT_LT(curve_thickness({all_of(curve)}, curve, dims, ThicknessOptions()), 0.5);
    // the curve holding most points decides; short curves do not count
    Group both{all_of(curve)};
    PointCloud joined = curve;
    for (std::size_t i = 0; i < 11; ++i) {
        joined.push_back(strip[i]);
        both.resize(2);
        both[1].push_back(joined.size() - 1);
    }
    EXPECT_LT(curve_thickness(both, joined, dims, ThicknessOptions()), 0.5);
    EXPECT_EQ(curve_thickness({both[1]}, joined, dims, ThicknessOptions()), 0.0);
    EXPECT_EQ(curve_thickness({}, curve, dims, ThicknessOptions()), 0.0);

    // Sixty tracks leaving a vertex, taken as one curve, as a cut can take them where they
    // meet: many points across every neighbourhood, but no strip; not measured.
    std::mt19937 rng(4);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> along(0.0, 15.0);
    PointCloud star;
    for (int t = 0; t < 60; ++t) {
        double d[3] = {normal(rng), normal(rng), normal(rng)};
        const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 15; ++i) {
            const double s = along(rng);
            star.push_back(Point(s * d[0] / n + 0.2 * normal(rng), s * d[1] / n + 0.2 * normal(rng),
                                 s * d[2] / n + 0.2 * normal(rng), star.size()));
        }
    }
    EXPECT_EQ(curve_thickness({all_of(star)}, star, 3.0, ThicknessOptions()), 0.0);
}

TEST(CurveRun, ThinsALineSampledMoreDenselyThanItIsWideAndFindsItWhole) {
    const PointCloud cloud = jittered_line(1000, 100.0, 0.5, 3);
    QuorvelParameters params = front_end_parameters();
    const CurveRun whole = find_curves(cloud, params, CutRule::cover, Thinning{false, 0.0, true});
    EXPECT_EQ(whole.thin_radius, 0.0);
    EXPECT_GT(whole.curves.size(), 2u);  // in pieces
    EXPECT_LT(largest(whole.curves), cloud.size() / 2);

    const CurveRun run = find_curves(cloud, params, CutRule::cover, Thinning{});
    EXPECT_GT(run.thin_radius, 0.0);
    EXPECT_LT(run.kept, cloud.size());
    ASSERT_EQ(run.curves.size(), 1u);
    EXPECT_GE(run.curves[0].size(), 990u);
    for (const auto& t : run.dendrogram.triplets)
        for (std::size_t p : t) ASSERT_LT(p, cloud.size());

    // cutting the run again as a new run would cut it, for any cut
    QuorvelParameters again = params;
    EXPECT_EQ(cut_run(cloud, run.dendrogram, run.thin_radius, CutRule::cover, again), run.curves);
    QuorvelParameters fewer = params;
    fewer.m = 3;
    QuorvelParameters fewer_again = fewer;
    EXPECT_EQ(cut_run(cloud, run.dendrogram, run.thin_radius, CutRule::cover, fewer_again),
              find_curves(cloud, fewer, CutRule::cover, Thinning{}).curves);
    // a radius given thins for every rule
    const CurveRun given = find_curves(cloud, params, CutRule::jump, Thinning{false, 4.0, true});
    EXPECT_GT(given.thin_radius, 0.0);
    QuorvelParameters jump = params;
    EXPECT_EQ(cut_run(cloud, given.dendrogram, given.thin_radius, CutRule::jump, jump),
              given.curves);
    // a triplet over a point the thinning left out does not fit the run
    const ThinnedCloud thinned = thin_cloud(cloud, run.thin_radius);
    std::size_t left_out = 0;
    while (thinned.kept[thinned.stand_in[left_out]] == left_out) ++left_out;
    TripletDendrogram broken = run.dendrogram;
    broken.triplets[0][0] = left_out;
    QuorvelParameters p = params;
    EXPECT_THROW(cut_run(cloud, broken, run.thin_radius, CutRule::cover, p), std::invalid_argument);
}

TEST(CurveRun, LeavesCloudsOfCurvesSparserThanTheyAreWideWhole) {
    // two crossing lines and noise: the run is the build and the cut of the whole cloud
    std::mt19937 rng(5);
    std::normal_distribution<double> jitter(0.0, 0.1);
    std::uniform_real_distribution<double> anywhere(0.0, 50.0);
    PointCloud cloud;
    for (int i = 0; i <= 50; ++i) {
        cloud.push_back(Point(i + jitter(rng), i + jitter(rng), 0.0));
        cloud.push_back(Point(i + jitter(rng), 50.0 - i + jitter(rng), 0.0));
    }
    for (int i = 0; i < 20; ++i) cloud.push_back(Point(anywhere(rng), anywhere(rng), 0.0));
    for (std::size_t i = 0; i < cloud.size(); ++i) cloud[i].index = i;
    cloud.set2d(true);
    for (CutRule rule : {CutRule::cover, CutRule::jump}) {
        QuorvelParameters params = front_end_parameters();
        const CurveRun run = find_curves(cloud, params, rule, Thinning{});
        EXPECT_EQ(run.thin_radius, 0.0);
        EXPECT_EQ(run.kept, cloud.size());
        QuorvelParameters built = params;
        const TripletDendrogram d = build_triplet_dendrogram(cloud, built);
        EXPECT_EQ(run.dendrogram.triplets, d.triplets);
        EXPECT_EQ(run.curves, cut_curves(cloud, d, rule, built));
        EXPECT_EQ(run.used.t_used, built.t_used);
    }
    // the cover rule is the one that thins: the strip cut by the jump rule stays whole
    QuorvelParameters params = front_end_parameters();
    const PointCloud strip = jittered_line(1000, 100.0, 0.5, 3);
    EXPECT_EQ(find_curves(strip, params, CutRule::jump, Thinning{}).thin_radius, 0.0);
}

// A blob holds no curve: the paths a cut finds through it spread every way at every reach,
// where the points of a curve lie along a line (a dense strip at ten spacings, the turns of a
// helix at three).
TEST(CurveRun, ABlobHoldsNoCurve) {
    std::mt19937 rng(1);
    std::normal_distribution<double> normal(0.0, 1.0);
    PointCloud blob;
    for (int i = 0; i < 2000; ++i) blob.push_back(Point(normal(rng), normal(rng), normal(rng), i));
    const QuorvelParameters params = front_end_parameters();
    FinderOptions every;
    every.blobs.least_line_share = 0.0;
    EXPECT_FALSE(find_curves(blob, params, CutRule::cover, Thinning{}, every).curves.empty());
    const CurveRun run = find_curves(blob, params, CutRule::cover, Thinning{});
    EXPECT_TRUE(run.curves.empty());
    // a cut of the run again, as update() makes it
    QuorvelParameters again = run.used;
    EXPECT_TRUE(cut_run(blob, run.dendrogram, run.thin_radius, CutRule::cover, again).empty());
    // a line through the blob is still found
    PointCloud crossed = blob;
    for (int i = 0; i < 300; ++i)
        crossed.push_back(Point(-6.0 + 0.04 * i, 0.01 * normal(rng), 0.0, crossed.size()));
    const CurveRun line = find_curves(crossed, params, CutRule::cover, Thinning{});
    ASSERT_FALSE(line.curves.empty());
    std::size_t longest = 0;
    for (const auto& c : line.curves) longest = std::max(longest, c.size());
    EXPECT_GE(longest, 250u);
}

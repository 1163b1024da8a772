// Tests of the finder of short curves sampled more sparsely along than they lie apart: the
// persistent clusters of a dendrogram, the chance-ranked triplets, the fits of short curves,
// and the choice the default makes between them and the cover rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "curves/persistent_clusters.h"
#include "curves/short_fit.h"
#include "curves/sparse_curves.h"
#include "pipeline/curve_run.h"
#include "triplets/triplet.h"

namespace {

// Triplets named by their own index as their three points, so a cluster's points are its
// triplets' numbers.
TripletPoints own_points(std::size_t n) {
    TripletPoints t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = {i, i, i};
    return t;
}

// A merge table in R's layout from rows of (entry, entry) with heights.
struct Table {
    std::vector<int> a, b;
    std::vector<double> h;
    void row(int x, int y, double height) {
        a.push_back(x);
        b.push_back(y);
        h.push_back(height);
    }
    std::vector<int> merge() const {
        std::vector<int> m(a);
        m.insert(m.end(), b.begin(), b.end());
        return m;
    }
};

std::set<std::vector<std::size_t>> chosen(const Table& t, std::size_t n, std::size_t least) {
    const std::vector<int> m = t.merge();
    PersistenceOptions options;
    options.least_triplets = least;
    const auto found = persistent_clusters(own_points(n), m.data(), t.h.data(), options);
    return {found.begin(), found.end()};
}

}  // namespace

TEST(PersistentClusters, TwoTightGroupsThatMergeLateAreChosenNotTheirRoot) {
    // triplets 0-3 join at 0.001, 4-7 at 0.002; the two groups merge at 10
    Table t;
    t.row(-1, -2, 0.001);
    t.row(-3, -4, 0.001);
    t.row(1, 2, 0.001);
    t.row(-5, -6, 0.002);
    t.row(-7, -8, 0.002);
    t.row(4, 5, 0.002);
    t.row(3, 6, 10.0);
    EXPECT_EQ(chosen(t, 8, 3), (std::set<std::vector<std::size_t>>{{0, 1, 2, 3}, {4, 5, 6, 7}}));
}

TEST(PersistentClusters, AClusterThatSplitsOnlyJustBelowItsMergeIsKeptWhole) {
    // two halves that join almost as soon as they form live short lives of their own; the
    // whole lives long before it meets the last group
    Table t;
    t.row(-1, -2, 1.0);
    t.row(-3, 1, 1.0);  // 0-2 formed at 1
    t.row(-4, -5, 1.0);
    t.row(-6, 3, 1.0);  // 3-5 formed at 1
    t.row(2, 4, 1.1);   // the two halves at 1.1
    t.row(-7, -8, 2.0);
    t.row(-9, 6, 2.0);  // 6-8 formed at 2
    t.row(5, 7, 1000.0);
    EXPECT_EQ(chosen(t, 9, 3), (std::set<std::vector<std::size_t>>{{0, 1, 2, 3, 4, 5}, {6, 7, 8}}));
}

TEST(PersistentClusters, HeightsAtTheCapOrNotFiniteNeverMerge) {
    Table t;
    t.row(-1, -2, 0.5);
    t.row(-3, 1, 0.5);
    t.row(-4, -5, 0.5);
    t.row(-6, 3, 0.5);
    t.row(2, 4, 1e8);  // perpendicular triplets: the two stay apart
    EXPECT_EQ(chosen(t, 6, 3), (std::set<std::vector<std::size_t>>{{0, 1, 2}, {3, 4, 5}}));
    t.h.back() = std::nan("");
    EXPECT_EQ(chosen(t, 6, 3), (std::set<std::vector<std::size_t>>{{0, 1, 2}, {3, 4, 5}}));
}

TEST(PersistentClusters, GroupsBelowTheLeastCountAreNoClustersOfTheirOwn) {
    Table t;
    t.row(-1, -2, 0.1);  // a pair, under three triplets
    t.row(-3, -4, 0.1);
    t.row(-5, 2, 0.1);  // 2-4 a cluster
    t.row(1, 3, 5.0);   // the pair falls in; no cluster to weigh it against
    EXPECT_EQ(chosen(t, 5, 3), (std::set<std::vector<std::size_t>>{{0, 1, 2, 3, 4}}));
    EXPECT_TRUE(chosen(Table{}, 1, 3).empty());
}

TEST(ChanceRankedTriplets, AFarStraightPairBeatsANearBentOne) {
    // P at the origin; the near pair bent 8 degrees, the far one 4
    PointCloud cloud;
    auto add = [&](double r, double degrees) {
        const double a = degrees * M_PI / 180;
        cloud.push_back(Point(r * std::cos(a), r * std::sin(a), 0.0, cloud.size()));
    };
    add(0, 0);
    add(1, 180);
    add(1.2, 8);
    add(5, 181);
    add(5.5, 3);
    std::vector<triplet> plain, ranked;
    generate_triplets(cloud, plain, 5, 1, 0.3);
    generate_triplets(cloud, ranked, 5, 1, 0.3, false, true);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(ranked.empty());
    // by bend alone the straightest pair of the centre wins either way: here the far one
    EXPECT_EQ(plain[0].middle_index, 0u);
    EXPECT_EQ(std::set<std::size_t>({plain[0].first_index, plain[0].last_index}),
              (std::set<std::size_t>{3, 4}));
    // by chance, the near pair is likelier to be a curve's: eight degrees among two
    // neighbours against four among four
    EXPECT_EQ(ranked[0].middle_index, 0u);
    EXPECT_EQ(std::set<std::size_t>({ranked[0].first_index, ranked[0].last_index}),
              (std::set<std::size_t>{1, 2}));
    EXPECT_NEAR(ranked[0].bend, 1 - std::cos(8 * M_PI / 180), 1e-12);
}

TEST(ShortFit, PointsComeInTheirOrderAlongAnArcAndFitIt) {
    PointCloud cloud;
    std::vector<std::size_t> all;
    const int order[] = {3, 0, 5, 1, 4, 2, 6};  // shuffled along the arc
    for (int k : order) {
        const double phi = 0.2 * k;
        cloud.push_back(Point(10 * std::cos(phi), 10 * std::sin(phi), 0.0, cloud.size()));
    }
    for (std::size_t i = 0; i < cloud.size(); ++i) all.push_back(i);
    const ShortFit fit = fit_short(all, cloud, 0.0, EndFitOptions());
    std::vector<int> along;
    for (std::size_t p : fit.order) along.push_back(order[p]);
    if (along.front() != 0) std::reverse(along.begin(), along.end());
    EXPECT_EQ(along, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(fit.fit.arc);
    EXPECT_NEAR(fit.fit.radius, 10.0, 1e-6);
    EXPECT_LT(fit.spread, 1e-6);
}

namespace {

// Straight tracks from near the origin seen only where they cross concentric layers (3-D, hits
// a few along-spacings apart, the nearest hit another track's on the same layer), with a little
// noise on every hit.
PointCloud layered_tracks(int tracks, int layers, std::vector<int>& truth, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phi(0, 2 * M_PI), cz(-0.5, 0.5);
    std::normal_distribution<double> noise(0.0, 0.05);
    PointCloud cloud;
    for (int t = 0; t < tracks; ++t) {
        const double a = phi(rng), z = cz(rng);
        const double dx = std::cos(a), dy = std::sin(a);
        for (int l = 1; l <= layers; ++l) {
            const double r = 10.0 * l;
            cloud.push_back(
                Point(r * dx + noise(rng), r * dy + noise(rng), r * z + noise(rng), cloud.size()));
            truth.push_back(t);
        }
    }
    return cloud;
}

}  // namespace

TEST(SparseChoice, TracksAcrossLayersAreFoundWholeAndDenseCurvesKeepTheCoverRule) {
    std::vector<int> truth;
    const PointCloud cloud = layered_tracks(60, 8, truth, 3);
    const CurveRun run = find_curves(cloud, front_end_parameters(), CutRule::cover, Thinning{});
    ASSERT_TRUE(run.sparse);
    // most tracks come out as one curve of their own points
    int whole = 0;
    for (int t = 0; t < 60; ++t) {
        std::vector<std::size_t> mine;
        for (std::size_t i = 0; i < truth.size(); ++i)
            if (truth[i] == t) mine.push_back(i);
        for (const auto& c : run.curves) {
            std::vector<std::size_t> both;
            std::set_intersection(c.begin(), c.end(), mine.begin(), mine.end(),
                                  std::back_inserter(both));
            if (both.size() * 10 >= 8 * (c.size() + mine.size() - both.size())) {
                ++whole;
                break;
            }
        }
    }
    EXPECT_GE(whole, 48);

    // a densely sampled line and a circle: the cover rule's curves pass its judgement
    PointCloud dense;
    std::mt19937 rng(5);
    std::normal_distribution<double> jitter(0.0, 0.2);
    for (int i = 0; i < 150; ++i)
        dense.push_back(Point(i + jitter(rng), jitter(rng), 0.0, dense.size()));
    for (int i = 0; i < 120; ++i) {
        const double phi = 2 * M_PI * i / 120;
        dense.push_back(Point(75 + 20 * std::cos(phi) + jitter(rng),
                              40 + 20 * std::sin(phi) + jitter(rng), 0.0, dense.size()));
    }
    const CurveRun plain = find_curves(dense, front_end_parameters(), CutRule::cover, Thinning{});
    EXPECT_FALSE(plain.sparse);
    EXPECT_EQ(plain.curves.size(), 2u);
    // a line two pixels wide: exact rows of every other pixel line up too, but on a grid
    PointCloud pixels;
    std::set<std::pair<long, long>> seen;
    for (int i = 0; i <= 80; ++i)
        for (double shift : {0.0, 1.0}) {
            const long x = std::lround(80.0 * i / 80 - 0.35 * shift);
            const long y = std::lround(30.0 * i / 80 + 0.94 * shift);
            if (seen.insert({x, y}).second)
                pixels.push_back(Point(double(x), double(y), 0.0, pixels.size()));
        }
    const CurveRun line = find_curves(pixels, front_end_parameters(), CutRule::cover, Thinning{});
    EXPECT_FALSE(line.sparse);
    EXPECT_EQ(line.curves.size(), 1u);
    // hits in the order they were taken: the cover rule's triplets follow the order
    PointCloud in_order = cloud;
    in_order.setOrdered(true);
    EXPECT_FALSE(find_curves(in_order, front_end_parameters(), CutRule::cover, Thinning{}).sparse);
    FinderOptions off;
    off.sparse.enabled = false;
    EXPECT_FALSE(
        find_curves(cloud, front_end_parameters(), CutRule::cover, Thinning{}, off).sparse);
}

// The triplets of a wide neighbourhood put a hit into the clusters of many tracks around it; a
// hit stays only on the pieces it lies about as close to as to its closest, and the pieces
// leave out hits two spreads off their first fits, so that fewer hits lie on several curves
// and each track's curve holds fewer hits of others.
TEST(SparseChoice, AHitStaysOnThePiecesItLiesClosestTo) {
    std::vector<int> truth;
    const PointCloud cloud = layered_tracks(120, 10, truth, 7);
    auto on_several = [&](const CurveRun& run) {
        std::vector<int> count(cloud.size(), 0);
        for (const auto& c : run.curves)
            for (std::size_t p : c) ++count[p];
        return std::count_if(count.begin(), count.end(), [](int n) { return n > 1; });
    };
    auto foreign = [&](const CurveRun& run) {
        std::size_t others = 0;
        for (const auto& c : run.curves) {
            std::vector<int> owners;
            for (std::size_t p : c) owners.push_back(truth[p]);
            std::sort(owners.begin(), owners.end());
            std::size_t most = 0;
            for (std::size_t i = 0, j = 0; i < owners.size(); i = j) {
                while (j < owners.size() && owners[j] == owners[i]) ++j;
                most = std::max(most, j - i);
            }
            others += c.size() - most;
        }
        return others;
    };
    const CurveRun run = find_curves(cloud, front_end_parameters(), CutRule::cover, Thinning{});
    FinderOptions all;
    all.sparse.finder.shared_spreads = std::numeric_limits<double>::infinity();
    const CurveRun every =
        find_curves(cloud, front_end_parameters(), CutRule::cover, Thinning{}, all);
    ASSERT_TRUE(run.sparse);
    ASSERT_TRUE(every.sparse);
    // 406 and 444 hits of 1,200 on several curves; 602 and 759 of other tracks (632 cut at
    // three spreads)
    EXPECT_LT(on_several(run), on_several(every));
    EXPECT_LT(10 * foreign(run), 9 * foreign(every));
    // the curves' pieces cut at two spreads from their first fits, not three as judged
    FinderOptions loose;
    loose.sparse.finder.outlier_spreads = loose.sparse.finder.tube_spreads;
    const CurveRun wide =
        find_curves(cloud, front_end_parameters(), CutRule::cover, Thinning{}, loose);
    ASSERT_TRUE(wide.sparse);
    EXPECT_LT(foreign(run), foreign(wide));
}

// Tests of triplet generation: the worked cases, the ordered-cloud rule, and random clouds
// checked against the invariants and against a plain version built on the public query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kdtree/kdtree.h"
#include "triplets/triplet.h"

namespace {

// Each point's index is set to its position in the list, so in an ordered cloud the list order is
// also the time order unless a test overwrites the indices afterwards.
PointCloud cloud_of(const std::vector<std::vector<double>>& coords, bool ordered = false) {
    PointCloud cloud;
    for (std::size_t i = 0; i < coords.size(); ++i)
        cloud.push_back(Point(coords[i][0], coords[i][1], coords[i][2], i));
    cloud.setOrdered(ordered);
    return cloud;
}

std::vector<triplet> triplets_of(const PointCloud& cloud, std::size_t k, std::size_t n, double a) {
    std::vector<triplet> t;
    generate_triplets(cloud, t, k, n, a);
    return t;
}

// Triplet generation written step by step on the public k-nearest query, entries carrying a
// pointer to their position, as a reference for the library's version.
std::vector<triplet> reference_triplets(const PointCloud& cloud, std::size_t k, std::size_t n,
                                        double a) {
    // Sized in full before the loop because the entries keep pointers into this vector; growing it
    // by push_back could reallocate and leave the earlier payloads dangling.
    std::vector<std::size_t> positions(cloud.size());
    std::vector<Kdtree::KdNode> entries;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        positions[i] = i;
        // The payload pointer gives the position reported in a triplet, while the ordinal carries
        // the index used for the ordering rule. The ordinal is cast to 32 bits, so this reference
        // suits clouds whose indices fit; the random clouds stay below 400.
        entries.emplace_back(cloud[i].as_vector(), &positions[i],
                             static_cast<std::int32_t>(cloud[i].index));
    }
    Kdtree::KdTree tree(&entries, 2);
    std::vector<triplet> out;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const Point& p = cloud[i];
        std::vector<Kdtree::KdNode> r;
        std::vector<double> d;
        tree.k_nearest_neighbors(p.as_vector(), k, &r, &d, nullptr);
        std::vector<triplet> candidates;
        // The query point is itself in the tree, so entry 0 is at distance zero, either the centre
        // or a duplicate of it, and uses up one of the k results. Further duplicates are caught by
        // the distance check, without which the normalisation below would divide by zero.
        for (std::size_t j = 1; j < r.size(); ++j) {
            if (d[j] == 0.0) continue;
            Point pa(r[j].coords);
            pa.index = static_cast<std::size_t>(static_cast<std::int64_t>(r[j].ordinal));
            if (cloud.isOrdered() && p.index < pa.index) continue;
            // Unit vector from A to the centre; v below runs from the centre to B. Their dot
            // product is the cosine of the turn, so bend is 0 for straight on, 1 for a right angle
            // and 2 for a full reversal.
            const Point u = (p - pa) / (p - pa).norm();
            // Starting behind j tries each pair once, with the nearer neighbour as A. In an
            // ordered cloud the swapped pair is not tried, so a triplet needs the nearer neighbour
            // to be the earlier one.
            for (std::size_t l = j + 1; l < r.size(); ++l) {
                if (d[l] == 0.0) continue;
                Point pb(r[l].coords);
                pb.index = static_cast<std::size_t>(static_cast<std::int64_t>(r[l].ordinal));
                if (cloud.isOrdered() && pb.index < p.index) continue;
                const Point v = (pb - p) / (pb - p).norm();
                const double bend = 1.0 - (u * v);
                // Written as a negated >= so that a NaN bend is rejected too; bend > a would let
                // it through.
                if (!(a >= bend)) continue;
                triplet t;
                t.first_index = *static_cast<std::size_t*>(r[j].payload);
                t.middle_index = i;
                t.last_index = *static_cast<std::size_t*>(r[l].payload);
                t.centroid = ((pa + p) + pb) / 3.0;
                t.axis = (pb - p) / (pb - p).norm();
                t.bend = bend;
                candidates.push_back(t);
            }
        }
        // Equal bends have no defined order under std::sort, yet the results are compared position
        // by position. Ties match only if candidates are also collected in the same sequence, A in
        // the outer loop and B in the inner, and sorted the same way.
        std::sort(candidates.begin(), candidates.end(),
                  [](const triplet& x, const triplet& y) { return x.bend < y.bend; });
        for (std::size_t c = 0; c < std::min(n, candidates.size()); ++c)
            out.push_back(candidates[c]);
    }
    return out;
}

// The bends are compared without a tolerance, so the arithmetic in the reference has to give the
// same last bit as the library's. Rewriting a formula there into an equivalent one can break the
// match.
bool same_triplet(const triplet& x, const triplet& y) {
    return x.first_index == y.first_index && x.middle_index == y.middle_index &&
           x.last_index == y.last_index && x.centroid == y.centroid && x.axis == y.axis &&
           x.bend == y.bend;
}

const std::vector<std::vector<double>> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};

}  // namespace

TEST(Triplets, EmptyCloudThrowsAndLeavesTheVector) {
    // Two entries, one with a marked bend, show that the exception leaves both the size and the
    // content of the output alone.
    std::vector<triplet> t(2);
    t[0].bend = 0.5;
    try {
        generate_triplets(PointCloud(), t, 5, 2, 0.1);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "kdtree::KdTree(): argument nodes must not be empty");
    }
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].bend, 0.5);
}

TEST(Triplets, TooFewNeighboursYieldNothing) {
    // k counts the centre, so k = 2 leaves a single neighbour and no pair; 3 is the smallest value
    // that can give a triplet.
    for (std::size_t k : {0u, 1u, 2u}) EXPECT_TRUE(triplets_of(cloud_of(line), k, 5, 0.5).empty());
    EXPECT_TRUE(triplets_of(cloud_of({{1, 2, 3}}), 5, 5, 0.5).empty());
}

TEST(Triplets, ThreePointsOnALine) {
    // Only the middle point qualifies. From an end, both neighbours lie on the same side, so the
    // path turns back and bend is 2, far above 0.1. The middle point's neighbours are both at
    // distance 1, so either may become A, which is why the checks below accept both directions.
    const std::vector<triplet> t = triplets_of(cloud_of(line), 3, 1, 0.1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].middle_index, 1u);
    EXPECT_EQ(std::min(t[0].first_index, t[0].last_index), 0u);
    EXPECT_EQ(std::max(t[0].first_index, t[0].last_index), 2u);
    EXPECT_EQ(t[0].bend, 0.0);
    EXPECT_EQ(t[0].centroid, Point(1, 0, 0));
    // the axis points from the centre towards B
    EXPECT_EQ(t[0].axis, Point(t[0].last_index == 2 ? 1.0 : -1.0, 0, 0));
    EXPECT_TRUE(t[0].centroid.cluster_ids.empty());

    // a triplets vector that holds triplets keeps them at its front
    std::vector<triplet> kept(1);
    kept[0].bend = 0.25;
    generate_triplets(cloud_of(line), kept, 3, 1, 0.1);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].bend, 0.25);
    EXPECT_TRUE(same_triplet(kept[1], t[0]));
}

TEST(Triplets, RightAngleNeedsBendOfOne) {
    const PointCloud corner = cloud_of({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    // At the corner the directions are perpendicular and bend is exactly 1, which passes only
    // because the limit is inclusive. The other two centres turn back by 135 degrees, bend about
    // 1.71, and fail at both limits.
    EXPECT_TRUE(triplets_of(corner, 3, 1, 0.99).empty());
    const std::vector<triplet> t = triplets_of(corner, 3, 1, 1.0);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].middle_index, 1u);
    EXPECT_EQ(t[0].bend, 1.0);
}

// Centre 0 at the origin, one neighbour behind it and three ahead at growing angles: three
// accepted pairs; n = 2 keeps the two straightest, straightest first.
TEST(Triplets, KeepsTheNStraightestPerCentre) {
    // Point 1 is the nearest to the centre and so is A in the accepted pairs. The bends are about
    // 0.001 for point 3, 0.011 for point 4 and 0.042 for point 2, so point 2 is dropped. Pairs of
    // two points ahead turn back and exceed 0.5.
    const PointCloud fan = cloud_of({{0, 0, 0}, {-1, 0, 0}, {2, 0.6, 0}, {2, 0.1, 0}, {2, 0.3, 0}});
    std::vector<triplet> centre;
    for (const triplet& t : triplets_of(fan, 5, 2, 0.5))
        if (t.middle_index == 0) centre.push_back(t);
    ASSERT_EQ(centre.size(), 2u);
    EXPECT_EQ(centre[0].first_index, 1u);
    EXPECT_EQ(centre[0].last_index, 3u);
    EXPECT_EQ(centre[1].last_index, 4u);
    EXPECT_LT(centre[0].bend, centre[1].bend);
}

TEST(Triplets, DuplicatesOfTheCentreAreNeverUsed) {
    const PointCloud cloud = cloud_of({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // The comparison is by coordinates, since points 1 and 2 coincide but have different
    // positions; checking positions would miss a duplicate.
    for (const triplet& t : triplets_of(cloud, 4, 5, 0.5)) {
        const Point& p = cloud[t.middle_index];
        EXPECT_FALSE(cloud[t.first_index] == p);
        EXPECT_FALSE(cloud[t.last_index] == p);
    }
    // a point whose neighbours are all its duplicates yields none
    EXPECT_TRUE(triplets_of(cloud_of({{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}), 3, 5, 0.5).empty());
}

TEST(Triplets, OrderedCloudsNeedTheLowerIndexFirst) {
    // Both clouds run in index order along x and differ only in which neighbour of point 1 is
    // nearer. In near_low it is point 0, which comes earlier, so 0-1-2 is accepted. In near_high
    // it is point 2, which comes later and cannot be A, so the same straight run gives nothing
    // unless the cloud is unordered.
    const std::vector<std::vector<double>> near_low = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    const std::vector<std::vector<double>> near_high = {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}};

    const std::vector<triplet> t = triplets_of(cloud_of(near_low, true), 3, 1, 0.1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].first_index, 0u);
    EXPECT_EQ(t[0].middle_index, 1u);
    EXPECT_EQ(t[0].last_index, 2u);

    EXPECT_TRUE(triplets_of(cloud_of(near_high, true), 3, 1, 0.1).empty());
    EXPECT_EQ(triplets_of(cloud_of(near_high, false), 3, 1, 0.1).size(), 1u);

    // A straight triplet whose first neighbour comes after the centre is refused.
    const PointCloud reversed = cloud_of({{3, 0, 0}, {1, 0, 0}, {0, 0, 0}}, true);
    EXPECT_TRUE(triplets_of(reversed, 3, 1, 0.1).empty());
}

// Indices are compared in full, also beyond 32 bits (a time stamp, say).
TEST(Triplets, OrderedCloudsCompareLargeIndicesInFull) {
    PointCloud cloud = cloud_of({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, true);
    const std::size_t base = std::size_t(1) << 32;
    // The indices become base + 1, base + 3 and base + 5 while the positions stay 0, 1 and 2. The
    // expected 0 and 2 below are therefore positions, not indices.
    for (std::size_t i = 0; i < 3; ++i) cloud[i].index = base + 2 * i + 1;
    const std::vector<triplet> t = triplets_of(cloud, 3, 1, 0.1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].first_index, 0u);
    EXPECT_EQ(t[0].last_index, 2u);

    // the nearer neighbour comes later than the centre: no triplet
    cloud[0].index = base + 5;
    cloud[1].index = base + 3;
    // This lies above the signed 32-bit range but below base, so in full comparison point 2 comes
    // before the centre and cannot be the last point either.
    cloud[2].index = (std::size_t(1) << 31) + 7;
    EXPECT_TRUE(triplets_of(cloud, 3, 1, 0.1).empty());
}

TEST(TripletsProperty, RandomCloudsKeepTheInvariantsAndMatchThePlainVersion) {
    struct Case {
        std::size_t n_points;
        unsigned seed;
        bool ordered;
        bool grid;  // coarse grid: many duplicates and equal bends
        std::size_t k, n;
        double a;
    };
    // The last case has fewer points than k, so the queries run out of neighbours.
    const Case cases[] = {{400, 1, false, false, 19, 2, 0.03},
                          {400, 2, true, false, 12, 3, 0.3},
                          {300, 3, false, true, 10, 4, 0.2},
                          {300, 4, true, true, 15, 2, 0.5},
                          {5, 5, false, false, 19, 2, 0.9}};
    for (const Case& c : cases) {
        std::mt19937_64 rng(c.seed);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::uniform_int_distribution<int> cell(0, 5);
        std::vector<std::vector<double>> coords;
        for (std::size_t i = 0; i < c.n_points; ++i) {
            std::vector<double> p(3);
            // The grid has 6 values per axis, 216 places in all, so 300 points are bound to share
            // some.
            for (double& v : p) v = c.grid ? cell(rng) * 0.25 : uniform(rng);
            // i / 2 is smaller than i here, so the copied point already exists: point 9 repeats
            // point 4.
            if (!c.grid && i % 10 == 9) p = coords[i / 2];  // some exact duplicates
            coords.push_back(p);
        }
        const PointCloud cloud = cloud_of(coords, c.ordered);
        const std::vector<triplet> t = triplets_of(cloud, c.k, c.n, c.a);
        const std::vector<triplet> ref = reference_triplets(cloud, c.k, c.n, c.a);

        ASSERT_EQ(t.size(), ref.size()) << "seed " << c.seed;
        EXPECT_GE(t.size(), c.n_points / 2) << "seed " << c.seed << ": too few to show anything";
        for (std::size_t i = 0; i < t.size(); ++i)
            ASSERT_TRUE(same_triplet(t[i], ref[i])) << "seed " << c.seed << " triplet " << i;

        std::size_t per_centre = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const triplet& x = t[i];
            EXPECT_LE(x.bend, c.a);
            const bool same_centre = i > 0 && t[i - 1].middle_index == x.middle_index;
            // Counts the current run of triplets with the same centre. The check below that
            // centres never decrease makes each centre a single run, so the run length is its
            // total and n bounds it.
            per_centre = same_centre ? per_centre + 1 : 1;
            EXPECT_LE(per_centre, c.n);
            if (i > 0) {
                EXPECT_LE(t[i - 1].middle_index, x.middle_index);
                if (same_centre) EXPECT_LE(t[i - 1].bend, x.bend);
            }
            const Point& p = cloud[x.middle_index];
            EXPECT_FALSE(cloud[x.first_index] == p);
            EXPECT_FALSE(cloud[x.last_index] == p);
            if (c.ordered) {
                EXPECT_LE(cloud[x.first_index].index, p.index);
                EXPECT_LE(p.index, cloud[x.last_index].index);
            }
            EXPECT_NEAR(x.axis.norm(), 1.0, 1e-12);
        }
    }
}

// Three circles of radius 10 stacked 4 apart, points 1 apart along each, like neighbouring turns
// of interleaved helices: a point of the middle circle is exactly in line with the points above
// and below it, straighter than with its neighbours along its own circle. Those rungs are among
// its straightest triplets unless they are skipped; then it keeps two along its circle.
TEST(Triplets, RungsBetweenNeighbouringCurvesAreSkippedOnRequest) {
    const int per_circle = 63;
    std::vector<std::vector<double>> coords;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < per_circle; ++i) {
            const double phi = 2 * 3.14159265358979 * i / per_circle;
            coords.push_back({10 * std::cos(phi), 10 * std::sin(phi), 4.0 * c});
        }
    const PointCloud cloud = cloud_of(coords);
    // Points were appended circle by circle, so integer division recovers the circle: 0 to 62 give
    // 0, 63 to 125 give 1.
    auto circle = [&](std::size_t p) { return static_cast<int>(p) / per_circle; };
    for (bool skip : {false, true}) {
        std::vector<triplet> t;
        // With k = 13 a middle point sees 12 neighbours: four on either side along its circle, the
        // farthest about 3.96 away, then the two rungs at 4, then two diagonal ones at about 4.12.
        // A smaller k could lose the rungs and leave nothing to skip.
        generate_triplets(cloud, t, 13, 2, 0.03, skip);
        std::size_t rungs = 0, middle = 0;
        for (const triplet& x : t) {
            // Points of the outer circles have a neighbouring circle on one side only, so they
            // have no rung running through them.
            if (circle(x.middle_index) != 1) continue;
            ++middle;
            if (circle(x.first_index) != 1 && circle(x.last_index) != 1) ++rungs;
        }
        // Two triplets per middle point in both runs: skipping must happen before the n
        // straightest are chosen, so that others move up. Along the circle the best bends are
        // about 0.005 and 0.011, both within 0.03.
        EXPECT_EQ(middle, 2u * per_circle) << "skip " << skip;
        if (skip)
            EXPECT_EQ(rungs, 0u);
        else
            EXPECT_GE(rungs, static_cast<std::size_t>(per_circle));
    }
}

// Tests of the cover rule: the Euclidean tree against all pairs, the judgement of single
// pieces (noise points hanging off a curve, a path stepping over to a parallel one), and
// whole cuts of small synthetic clouds (crossing lines, an exact line, scaled copies,
// degenerate dendrograms, a large dendrogram against every cut judged anew on any number of
// threads), plus the front-end pipeline against the specified driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "curves/cover_cut.h"
#include "curves/curve_finishing.h"
#include "curves/piece_judgement.h"
#include "geometry/euclidean_mst.h"
#include "omp_threads.h"
#include "pipeline/curve_run.h"
#include "pipeline/quorvel.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;

// Kruskal over all pairs in the order (squared length, u, v): the unique tree the fast one must
// give.
std::vector<TreeEdge> all_pairs_mst(const std::vector<std::size_t>& points,
                                    const PointCloud& cloud) {
    struct Pair {
        double d2;
        std::size_t u, v;
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const Point& a = cloud[points[i]];
            const Point& b = cloud[points[j]];
            const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            pairs.push_back({dx * dx + dy * dy + dz * dz, i, j});
        }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        if (a.d2 != b.d2) return a.d2 < b.d2;
        return a.u != b.u ? a.u < b.u : a.v < b.v;
    });
    std::vector<std::size_t> label(points.size());
    for (std::size_t i = 0; i < label.size(); ++i) label[i] = i;
    std::vector<TreeEdge> out;
    for (const Pair& p : pairs) {
        const std::size_t a = label[p.u], b = label[p.v];
        if (a == b) continue;
        for (std::size_t& l : label)
            if (l == b) l = a;
        out.push_back({p.u, p.v, std::sqrt(p.d2)});
    }
    return out;
}

PointCloud line(std::size_t n, double step = 1.0) {
    PointCloud cloud;
    for (std::size_t i = 0; i < n; ++i)
        cloud.push_back(Point(step * static_cast<double>(i), 0.0, 0.0, i));
    return cloud;
}

std::vector<std::size_t> all_of(const PointCloud& cloud) {
    std::vector<std::size_t> v(cloud.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = i;
    return v;
}

// Two lines crossing at their middles, evenly spaced with a little jitter, and scattered noise.
PointCloud crossing_lines(unsigned seed, double scale) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> jitter(0.0, 0.02);
    std::uniform_real_distribution<double> anywhere(0.0, 10.0);
    PointCloud cloud;
    for (int i = 0; i <= 100; ++i) {
        const double u = 0.1 * i;
        cloud.push_back(Point(u + jitter(rng), u + jitter(rng), 0.0));
        cloud.push_back(Point(u + jitter(rng), 10.0 - u + jitter(rng), 0.0));
    }
    for (int i = 0; i < 20; ++i) cloud.push_back(Point(anywhere(rng), anywhere(rng), 0.0));
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        cloud[i] = Point(cloud[i].x * scale, cloud[i].y * scale, 0.0);
        cloud[i].index = i;
    }
    cloud.set2d(true);
    return cloud;
}

QuorvelParameters defaults() {
    QuorvelParameters p;
    p.r = 2.0;
    p.r_dnn = true;
    p.k = 19;
    p.n = 2;
    p.a = 0.03;
    p.s = 0.3;
    p.s_dnn = true;
    p.tauto = true;
    p.m = 5;
    return p;
}

Group run(const PointCloud& cloud, CutRule rule, QuorvelParameters p = defaults()) {
    const TripletDendrogram d = build_triplet_dendrogram(cloud, p);
    return cut_curves(cloud, d, rule, p);
}

// A chain of triplets (i, i+1, i+2) along a line, merged one after the other at the given heights.
struct Chain {
    PointCloud cloud;
    TripletPoints triplets;
    std::vector<int> merge;
    std::vector<double> height;

    Chain(std::size_t count, double h) : cloud(line(count + 2)) {
        for (std::size_t i = 0; i < count; ++i) triplets.push_back({i, i + 1, i + 2});
        const int rows = static_cast<int>(count) - 1;
        merge.resize(2 * static_cast<std::size_t>(std::max(rows, 0)));
        for (int r = 0; r < rows; ++r) {
            merge[static_cast<std::size_t>(r)] = r == 0 ? -1 : r;
            merge[static_cast<std::size_t>(rows + r)] = -(r + 2);
        }
        height.assign(static_cast<std::size_t>(std::max(rows, 0)), h);
    }

    CoverResult cut(std::size_t m) const {
        CoverOptions options;
        options.m = m;
        return cover_cut(triplets, merge.data(), height.data(), cloud, options);
    }
};

// Noisy arcs whose consecutive triplets are linked low (now and then high, which breaks the arc),
// and triplets of scattered noise linked high: low cuts hold many small clusters, high cuts one
// cluster that grows cut by cut.
struct Scene {
    PointCloud cloud;
    TripletPoints triplets;
    std::vector<int> merge;
    std::vector<double> height;
    std::vector<double> link;  // between triplets r and r + 1

    Scene(std::size_t arcs, std::size_t per_arc, std::size_t noise) {
        std::mt19937 rng(3);
        std::normal_distribution<double> jitter(0.0, 0.05);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<double> links;
        for (std::size_t a = 0; a < arcs; ++a) {
            const std::size_t first = cloud.size();
            const double cx = 200 * unit(rng), cy = 200 * unit(rng), start = 6 * unit(rng);
            for (std::size_t i = 0; i < per_arc; ++i) {
                const double angle = start + 0.004 * static_cast<double>(i);
                cloud.push_back(Point(cx + 60 * std::cos(angle) + jitter(rng),
                                      cy + 60 * std::sin(angle) + jitter(rng), 0.0));
            }
            for (std::size_t i = 0; i + 2 < per_arc; ++i) {
                triplets.push_back({first + i, first + i + 1, first + i + 2});
                links.push_back(unit(rng) < 0.01 ? 2 + 100 * unit(rng) : 0.5 + unit(rng));
            }
            links.back() = 2 + 1000 * unit(rng);
        }
        const std::size_t first = cloud.size();
        for (std::size_t i = 0; i < noise; ++i)
            cloud.push_back(Point(260 * unit(rng), 260 * unit(rng), 0.0));
        for (std::size_t i = 0; i < 2 * noise; ++i) {
            auto any = [&] { return first + static_cast<std::size_t>(rng() % noise); };
            triplets.push_back({any(), any(), any()});
            links.push_back(2 + 1000 * unit(rng));
        }
        for (std::size_t i = 0; i < cloud.size(); ++i) cloud[i].index = i;
        cloud.set2d(true);
        // link r joins triplets r and r + 1; merged from the lowest link up, as a dendrogram is
        links.pop_back();
        link = links;
        const std::size_t rows = links.size();
        std::vector<std::size_t> by_height(rows), parent(rows + 1), row_of(rows + 1);
        std::iota(by_height.begin(), by_height.end(), std::size_t{0});
        std::sort(by_height.begin(), by_height.end(),
                  [&](std::size_t a, std::size_t b) { return links[a] < links[b]; });
        std::iota(parent.begin(), parent.end(), std::size_t{0});
        auto find = [&](std::size_t i) {
            while (parent[i] != i) i = parent[i] = parent[parent[i]];
            return i;
        };
        auto entry = [&](std::size_t root) {
            return row_of[root] == 0 ? -static_cast<int>(root + 1) : static_cast<int>(row_of[root]);
        };
        merge.resize(2 * rows);
        for (std::size_t k = 0; k < rows; ++k) {
            const std::size_t a = find(by_height[k]), b = find(by_height[k] + 1);
            merge[k] = entry(a);
            merge[rows + k] = entry(b);
            parent[b] = a;
            row_of[a] = k + 1;
            height.push_back(links[by_height[k]]);
        }
    }
};

}  // namespace

TEST(EuclideanMst, SameTreeAsAllPairs) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        PointCloud cloud;
        const std::size_t n = 50 + 40 * seed;
        for (std::size_t i = 0; i < n; ++i) {
            // seeds 4 to 6 on a coarse grid with repeats: many equal lengths and zero lengths
            if (seed > 3)
                cloud.push_back(Point(std::floor(5 * u(rng)), std::floor(5 * u(rng)), 0.0));
            else
                cloud.push_back(Point(u(rng), u(rng), seed == 3 ? u(rng) : 0.0));
        }
        std::vector<std::size_t> points;
        for (std::size_t i = 0; i < n; i += 1 + (i % 3 == 0)) points.push_back(i);
        const std::vector<TreeEdge> fast = euclidean_mst(points, cloud);
        const std::vector<TreeEdge> slow = all_pairs_mst(points, cloud);
        ASSERT_EQ(fast.size(), slow.size()) << seed;
        for (std::size_t e = 0; e < fast.size(); ++e) {
            EXPECT_EQ(fast[e].u, slow[e].u) << seed << " edge " << e;
            EXPECT_EQ(fast[e].v, slow[e].v) << seed << " edge " << e;
            EXPECT_EQ(fast[e].length, slow[e].length) << seed << " edge " << e;
        }
    }
    EXPECT_TRUE(euclidean_mst({}, line(3)).empty());
    EXPECT_TRUE(euclidean_mst({2}, line(3)).empty());
}

TEST(CoverPieces, JudgedByStraightnessTurnAndGaps) {
    CoverOptions options;
    options.m = 5;
    // a straight line is one curve-like piece
    const PointCloud straight = line(40);
    auto pieces = split_and_judge(all_of(straight), straight, options);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(pieces[0].curve_like);
    EXPECT_EQ(pieces[0].points, all_of(straight));

    // a right angle turns by 90 degrees over chords of 8 spacings
    PointCloud corner;
    for (int i = 0; i < 30; ++i) corner.push_back(Point(i, 0, 0));
    for (int i = 1; i < 30; ++i) corner.push_back(Point(29, i, 0));
    pieces = split_and_judge(all_of(corner), corner, options);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FALSE(pieces[0].curve_like);

    // a filled square: the longest path carries a small share of the tree
    PointCloud blob;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) blob.push_back(Point(i + 0.01 * j, j, 0));
    pieces = split_and_judge(all_of(blob), blob, options);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FALSE(pieces[0].curve_like);

    // a gap of 20 spacings splits; a piece under m + 2 points is dropped
    PointCloud gapped;
    for (int i = 0; i < 30; ++i) gapped.push_back(Point(i, 0, 0));
    for (int i = 0; i < 30; ++i) gapped.push_back(Point(50 + i, 0, 0));
    for (int i = 0; i < 6; ++i) gapped.push_back(Point(200 + i, 0, 0));
    pieces = split_and_judge(all_of(gapped), gapped, options);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].points.front(), 0u);
    EXPECT_EQ(pieces[1].points.front(), 30u);
    EXPECT_TRUE(pieces[0].curve_like && pieces[1].curve_like);
    // a given gap replaces 12 times the median
    options.gap_given = true;
    options.gap = 100.0;
    EXPECT_EQ(split_and_judge(all_of(gapped), gapped, options).size(), 1u);

    // identical points: no length at all, not a curve
    PointCloud same;
    for (int i = 0; i < 5; ++i) same.push_back(Point(1, 1, 1));
    options.gap_given = false;
    pieces = split_and_judge(all_of(same), same, options);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FALSE(pieces[0].curve_like);
}

TEST(CoverPieces, SteadyTurnsLetATightArcPassButNoCorner) {
    CoverOptions steady;
    steady.steady_turns = true;
    auto judged = [](const PointCloud& cloud, const CoverOptions& options) {
        const auto pieces = split_and_judge(all_of(cloud), cloud, options);
        EXPECT_EQ(pieces.size(), 1u);
        return pieces.size() == 1 && pieces[0].curve_like;
    };
    // three quarters of a circle of radius 6 spacings turns by about 76 degrees over chords of
    // 8 spacings, and by half that over half of them
    PointCloud arc;
    for (int i = 0; i < 29; ++i) {
        const double phi = i / 6.0;
        arc.push_back(Point(6 * std::cos(phi), 6 * std::sin(phi), 0, arc.size()));
    }
    EXPECT_FALSE(judged(arc, CoverOptions{}));
    EXPECT_TRUE(judged(arc, steady));
    // a corner turns as much over half the chord as over all of it
    PointCloud corner;
    for (int i = 0; i < 30; ++i) corner.push_back(Point(i, 0, 0, corner.size()));
    for (int i = 1; i < 30; ++i) corner.push_back(Point(29, i, 0, corner.size()));
    EXPECT_FALSE(judged(corner, steady));
    // a hairpin of radius 2.5 spacings turns steadily, but by more than any arc may (about
    // 138 degrees between the chords; with radius 3, 129 degrees, it passes)
    const double pi = std::acos(-1.0);
    PointCloud hairpin;
    for (int i = 0; i < 30; ++i) hairpin.push_back(Point(i, 0, 0, hairpin.size()));
    for (int i = 1; i < 9; ++i) {
        const double phi = -pi / 2 + pi * i / 9.0;
        hairpin.push_back(
            Point(29 + 2.5 * std::cos(phi), 2.5 + 2.5 * std::sin(phi), 0, hairpin.size()));
    }
    for (int i = 29; i >= 0; --i) hairpin.push_back(Point(i, 5, 0, hairpin.size()));
    EXPECT_FALSE(judged(hairpin, steady));
    // a hook folded back over the start of a line, at 30 degrees to it: a few spacings in, the
    // path turns by more than the limit over chords of 8 spacings, but over half of them
    // hardly at all, the turn lying beyond the half chord
    PointCloud hook;
    for (int j = 12; j >= 1; --j)
        hook.push_back(
            Point(0.5 * j * std::cos(pi / 6), 0.5 * j * std::sin(pi / 6), 0, hook.size()));
    for (int i = 0; i <= 30; ++i) hook.push_back(Point(i, 0, 0, hook.size()));
    EXPECT_FALSE(judged(hook, CoverOptions{}));
    EXPECT_FALSE(judged(hook, steady));
}

TEST(CoverPieces, AGapBridgedByStrayPointsStillSplits) {
    // two runs of 30 points one apart, a gap between them, and stray points in the gap: one
    // stray's tree edges are each shorter than 12 median edges, but the gap end to end is not
    struct Case {
        const char* name;
        double gap;                             // from the last point of one run to the next
        std::vector<std::array<double, 2>> in;  // stray points in the gap, relative to its start
        std::size_t pieces;
    };
    const std::vector<Case> cases = {
        {"one stray in a gap of 20", 20, {{10, 0}}, 2},
        {"two strays in a gap of 24", 24, {{8, 1}, {16, -1}}, 2},
        {"a stray off the line", 20, {{10, 3}}, 2},
        {"a gap of 10 is no gap", 10, {{5, 0}}, 1},
        {"a run of short gaps is one curve", 3, {{1.5, 0}}, 1},
    };
    CoverOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointCloud cloud;
        for (int i = 0; i < 30; ++i) cloud.push_back(Point(i, 0, 0, cloud.size()));
        for (const auto& q : c.in) cloud.push_back(Point(29 + q[0], q[1], 0, cloud.size()));
        for (int i = 0; i < 30; ++i) cloud.push_back(Point(29 + c.gap + i, 0, 0, cloud.size()));
        const auto pieces = split_and_judge(all_of(cloud), cloud, options);
        EXPECT_EQ(pieces.size(), c.pieces);
        if (pieces.size() != c.pieces) continue;
        for (const CoverPiece& piece : pieces) {
            EXPECT_TRUE(piece.curve_like);
            // the strays go with no piece when the gap is cut
            if (c.pieces == 2) EXPECT_EQ(piece.points.size(), 30u);
        }
    }
}

TEST(CoverPieces, NoisePointsHangingOffADenseCurveAreLeftOut) {
    // A line of 100 points 0.1 apart and points 0.9 off it (9 spacings): each is a branch of
    // the tree that the longest path does not carry, and four of them bring the path's share
    // below 0.8. A few such far leaves are left out; many make no curve.
    struct Case {
        const char* name;
        int strays;
        bool curve_like;
    };
    const std::vector<Case> cases = {
        {"four strays are left out", 4, true},
        {"eight strays are more than 5 % of the points", 8, false},
    };
    CoverOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointCloud cloud;
        for (int i = 0; i < 100; ++i) cloud.push_back(Point(0.1 * i, 0, 0, cloud.size()));
        for (int k = 0; k < c.strays; ++k)
            cloud.push_back(Point(1.0 + k * 8.0 / c.strays, k % 2 ? 0.9 : -0.9, 0, cloud.size()));
        const auto pieces = split_and_judge(all_of(cloud), cloud, options);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].curve_like, c.curve_like);
        if (c.curve_like) {
            std::vector<std::size_t> line(100);
            std::iota(line.begin(), line.end(), std::size_t{0});
            EXPECT_EQ(pieces[0].points, line);
        }
    }
}

TEST(CoverPieces, APathThatStepsOverToACurveBesideItIsNoCurve) {
    // Two parallel lines taken for one piece: the tree runs along one, steps over (or jumps a
    // gap onto the other) and runs on, turning no more than a gentle curve over 8 spacings.
    // A gap along one curve, even a bending one, leaves its path on its line.
    struct Case {
        const char* name;
        PointCloud cloud;
        bool curve_like;
    };
    auto two_lines = [](int first_end, int second_start, double apart) {
        PointCloud cloud;
        for (int i = 0; i < first_end; ++i) cloud.push_back(Point(i, 0, 0, cloud.size()));
        for (int i = second_start; i < 80; ++i) cloud.push_back(Point(i, apart, 0, cloud.size()));
        return cloud;
    };
    PointCloud arc;
    for (int i = 0; i < 55; ++i) {
        if (i >= 25 && i < 30) continue;  // a gap of 5 spacings
        const double a = i / 15.0;
        arc.push_back(Point(15 * std::cos(a), 15 * std::sin(a), 0, arc.size()));
    }
    const std::vector<Case> cases = {
        {"steps over to a line 3 spacings beside it", two_lines(40, 40, 3.0), false},
        {"jumps a gap onto a line 4 spacings beside it", two_lines(30, 40, 4.0), false},
        {"one line with a gap of 10 spacings", two_lines(30, 40, 0.0), true},
        {"an arc of radius 15 spacings with a gap", arc, true},
    };
    CoverOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = split_and_judge(all_of(c.cloud), c.cloud, options);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].curve_like, c.curve_like);
    }
}

TEST(CoverPieces, OrderedPointsAreJudgedByTheirOrder) {
    CoverOptions options;
    options.m = 5;
    // a loop that crosses itself: its tree is not a path, its order is
    PointCloud loop;
    for (int i = 0; i < 400; ++i) {
        const double a = 4.5 * 3.14159265358979 * i / 400.0;
        loop.push_back(Point(25 * std::cos(a) + 10 * a, 25 * std::sin(a), 0.0));
    }
    // noise that joined the piece, in the middle of the order
    loop.insert(loop.begin() + 200, Point(300.0, 300.0, 0.0));
    loop.insert(loop.begin() + 100, Point(31.0, 0.5, 0.0));
    auto pieces = split_and_judge(all_of(loop), loop, options);
    EXPECT_TRUE(pieces.size() != 1u || !pieces[0].curve_like);
    loop.setOrdered(true);
    pieces = split_and_judge(all_of(loop), loop, options);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(pieces[0].curve_like);
    // the strays are left out, every point of the loop is kept
    EXPECT_EQ(pieces[0].points.size(), 400u);
    EXPECT_TRUE(std::find(pieces[0].points.begin(), pieces[0].points.end(), 100u) ==
                pieces[0].points.end());

    // two crossing lines taken one after the other: the order jumps back, not one curve
    PointCloud cross;
    for (int i = 0; i < 40; ++i) cross.push_back(Point(i, 0, 0));
    for (int i = 0; i < 40; ++i) cross.push_back(Point(20, i - 20, 0));
    cross.setOrdered(true);
    pieces = split_and_judge(all_of(cross), cross, options);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FALSE(pieces[0].curve_like);
    // ordered too: a corner turns too much, a straight line is one curve
    PointCloud corner;
    for (int i = 0; i < 30; ++i) corner.push_back(Point(i, 0, 0));
    for (int i = 1; i < 30; ++i) corner.push_back(Point(29, i, 0));
    corner.setOrdered(true);
    EXPECT_FALSE(split_and_judge(all_of(corner), corner, options)[0].curve_like);
    PointCloud straight = line(40);
    straight.setOrdered(true);
    EXPECT_TRUE(split_and_judge(all_of(straight), straight, options)[0].curve_like);
}

TEST(CoverCut, TwoCrossingLinesGiveTwoCurves) {
    const PointCloud cloud = crossing_lines(7, 1.0);
    const Group curves = run(cloud, CutRule::cover);
    ASSERT_EQ(curves.size(), 2u);
    // each curve holds most points of one line: even rows rise, odd rows fall
    for (const auto& curve : curves) {
        std::size_t rising = 0, falling = 0;
        for (std::size_t p : curve) {
            if (p >= 202) continue;
            (p % 2 == 0 ? rising : falling)++;
        }
        EXPECT_GT(std::max(rising, falling), 90u);
        EXPECT_LT(std::min(rising, falling), 10u);
    }
}

TEST(CoverCut, ScaledCopiesGiveTheSameCurves) {
    const Group original = run(crossing_lines(11, 1.0), CutRule::cover);
    EXPECT_EQ(original.size(), 2u);
    for (double scale : {1000.0, 0.001})
        EXPECT_EQ(run(crossing_lines(11, scale), CutRule::cover), original) << scale;
}

TEST(CoverCut, ExactlyCollinearEvenPointsAreOneCurve) {
    const PointCloud cloud = line(100, 0.5);
    const Group curves = run(cloud, CutRule::cover);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0], all_of(cloud));
}

TEST(CoverCut, AJitteredLineAloneIsOneCurveAlongAnAxisAsAlongADiagonal) {
    // The cloud's box is then as thin as the jitter; scattered in so thin a box its points would
    // describe it as well as the line does, and the line went as noise along an axis only.
    for (double turn : {0.0, std::atan(1.0)}) {
        std::mt19937 rng(3);
        std::normal_distribution<double> jitter(0.0, 0.1);
        PointCloud cloud;
        for (int i = 0; i < 20; ++i) {
            const double u = i + jitter(rng), v = jitter(rng);
            cloud.push_back(Point(u * std::cos(turn) - v * std::sin(turn),
                                  u * std::sin(turn) + v * std::cos(turn), 0.0, cloud.size()));
        }
        const Group curves = run(cloud, CutRule::cover);
        ASSERT_EQ(curves.size(), 1u) << turn;
        EXPECT_EQ(curves[0], all_of(cloud)) << turn;
    }
}

TEST(CoverCut, DegenerateDendrograms) {
    // no triplets: nothing chosen, no curves
    const Chain none(0, 1.0);
    CoverResult r = none.cut(5);
    EXPECT_TRUE(r.curves.empty());
    EXPECT_TRUE(std::isnan(r.t));
    // one triplet: one cluster of one triplet, kept when m allows it
    const Chain one(1, 1.0);
    r = one.cut(1);
    EXPECT_EQ(r.curves, Group({{0, 1, 2}}));
    EXPECT_TRUE(std::isnan(r.t));
    EXPECT_TRUE(one.cut(2).curves.empty());
    // no usable height: everything merged in one cut at +Inf
    for (double h :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e8}) {
        const Chain chain(20, h);
        r = chain.cut(5);
        ASSERT_EQ(r.candidates.size(), 1u) << h;
        EXPECT_TRUE(std::isinf(r.t)) << h;
        ASSERT_EQ(r.curves.size(), 1u) << h;
        EXPECT_EQ(r.curves[0], all_of(chain.cloud)) << h;
    }
}

TEST(CoverCut, CandidateGridAndChoice) {
    // equal heights: every candidate from the median on merges the whole chain
    const Chain chain(30, 0.25);
    const CoverResult r = chain.cut(5);
    ASSERT_EQ(r.candidates.size(), 23u);
    EXPECT_EQ(r.candidates[0], 0.25);
    EXPECT_DOUBLE_EQ(r.candidates[22], 0.25 * 2048);
    // at the median nothing is merged (strictly below), above it the whole line is covered
    EXPECT_EQ(r.coverage[0], 0u);
    for (std::size_t j = 1; j < r.coverage.size(); ++j) EXPECT_EQ(r.coverage[j], 32u);
    EXPECT_EQ(r.t, r.candidates.back());
    EXPECT_EQ(r.removed_clusters, 0u);
}

// A benchmark varies the rule's knobs through its options: each must reach its step, through the
// rule and through the front ends' cut.
TEST(CoverCut, ItsOptionsReachTheirSteps) {
    const Chain chain(30, 0.25);
    CoverOptions fewer;
    fewer.choice.least_cuts = 10;
    EXPECT_EQ(cover_cut(chain.triplets, chain.merge.data(), chain.height.data(), chain.cloud, fewer)
                  .candidates.size(),
              11u);
    const PointCloud cloud = crossing_lines(7, 1.0);
    QuorvelParameters p = defaults();
    const TripletDendrogram d = build_triplet_dendrogram(cloud, p);
    CoverOptions straighter, no_margin;
    straighter.judgement.min_ratio = 1.01;  // no tree of three points or more is that straight
    no_margin.noise.margin = -1e9;          // every curve is noise by more than that
    EXPECT_EQ(
        cover_cut(d.triplets, d.merge.data(), d.height.data(), cloud, CoverOptions()).curves.size(),
        2u);
    for (const CoverOptions& options : {straighter, no_margin}) {
        EXPECT_TRUE(
            cover_cut(d.triplets, d.merge.data(), d.height.data(), cloud, options).curves.empty());
        QuorvelParameters q = p;
        EXPECT_TRUE(cut_curves(cloud, d, CutRule::cover, q, nullptr, options).empty());
    }
}

// Every cut judged from scratch, cluster by cluster, against the rule's walk that grows trees
// from one cut to the next and judges the clusters of a cut on several threads.
TEST(CoverCut, SameCoverageAsEveryCutJudgedAnewForAnyThreadCount) {
    const Scene scene(12, 2200, 6000);
    const DescriptionScale scale = description_scale(scene.cloud, DescriptionOptions());
    CoverOptions options;
    const std::size_t count = scene.triplets.size();
    std::vector<std::size_t> coverage;
    Group chosen;
    const CoverResult first =
        cover_cut(scene.triplets, scene.merge.data(), scene.height.data(), scene.cloud, options);
    ASSERT_EQ(first.candidates.size(), 23u);
    for (const double t : first.candidates) {
        std::vector<std::size_t> parent(count);
        for (std::size_t i = 0; i < count; ++i) parent[i] = i;
        auto find = [&](std::size_t i) {
            while (parent[i] != i) i = parent[i] = parent[parent[i]];
            return i;
        };
        for (std::size_t r = 0; r + 1 < count; ++r)
            if (scene.link[r] < t) parent[find(r + 1)] = find(r);
        std::vector<std::vector<std::size_t>> members(count);
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t root = find(i);
            if (members[root].empty()) order.push_back(root);
            members[root].push_back(i);
        }
        std::vector<bool> covered(scene.cloud.size(), false);
        std::vector<CoverPiece> curves;
        for (std::size_t root : order) {
            if (members[root].size() < options.m) continue;
            std::vector<std::size_t> points;
            for (std::size_t i : members[root])
                points.insert(points.end(), scene.triplets[i].begin(), scene.triplets[i].end());
            std::sort(points.begin(), points.end());
            points.erase(std::unique(points.begin(), points.end()), points.end());
            for (const CoverPiece& piece : split_and_judge(points, scene.cloud, options)) {
                if (!piece.curve_like) continue;
                curves.push_back(piece);
                if (chance_piece(piece, scene.cloud, scale, JudgementOptions())) continue;
                for (std::size_t p : piece.points) covered[p] = true;
            }
        }
        coverage.push_back(
            static_cast<std::size_t>(std::count(covered.begin(), covered.end(), true)));
        if (t == first.t) chosen = finish_curves(curves, scene.cloud, options);
    }
    EXPECT_EQ(first.coverage, coverage);
    EXPECT_EQ(first.curves, chosen);
    EXPECT_GT(chosen.size(), 5u);
    for (const int threads : {2, 3}) {
        Threads use(threads);
        const CoverResult again = cover_cut(scene.triplets, scene.merge.data(), scene.height.data(),
                                            scene.cloud, options);
        EXPECT_EQ(again.coverage, coverage) << threads << " threads";
        EXPECT_EQ(again.t, first.t) << threads << " threads";
        EXPECT_EQ(again.curves, chosen) << threads << " threads";
    }
}

// A run that printed its cut can be given it back: the cut at the rule's own height, exact or
// as printed to four digits, finished as the rule finishes it, gives the rule's curves.
TEST(CoverCut, AtTheRuleOwnHeightGivesTheRuleCurves) {
    const CoverOptions options;
    for (unsigned seed : {1u, 2u, 3u}) {
        const PointCloud cloud = crossing_lines(seed, 1.0);
        QuorvelParameters p = defaults();
        const TripletDendrogram d = build_triplet_dendrogram(cloud, p);
        const CoverResult rule =
            cover_cut(d.triplets, d.merge.data(), d.height.data(), cloud, options);
        ASSERT_TRUE(std::isfinite(rule.t));
        const double digits = std::pow(10.0, std::floor(std::log10(rule.t)) - 3);
        for (const double t : {rule.t, std::round(rule.t / digits) * digits}) {
            const CoverResult at =
                cover_cut_at(d.triplets, d.merge.data(), d.height.data(), cloud, options, t);
            EXPECT_EQ(at.t, rule.t) << seed;
            EXPECT_EQ(at.curves, rule.curves) << seed;
            EXPECT_EQ(at.tracks, rule.tracks) << seed;
            EXPECT_EQ(at.candidates.back(), rule.t) << seed;
        }
        // between two cuts of the grid, the height is taken as given
        const double between = rule.t * 1.2;
        const CoverResult off =
            cover_cut_at(d.triplets, d.merge.data(), d.height.data(), cloud, options, between);
        EXPECT_EQ(off.t, between) << seed;
        EXPECT_EQ(off.candidates.size(), off.coverage.size()) << seed;
    }
    const Scene scene(12, 2200, 6000);
    const CoverResult rule =
        cover_cut(scene.triplets, scene.merge.data(), scene.height.data(), scene.cloud, options);
    const CoverResult at = cover_cut_at(scene.triplets, scene.merge.data(), scene.height.data(),
                                        scene.cloud, options, rule.t);
    EXPECT_EQ(at.curves, rule.curves);
    // the front end's rule by name
    const PointCloud cloud = crossing_lines(1, 1.0);
    QuorvelParameters p = defaults();
    const TripletDendrogram d = build_triplet_dendrogram(cloud, p);
    QuorvelParameters cover = p, given = p;
    const Group by_rule = cut_curves(cloud, d, CutRule::cover, cover);
    given.t = cover.t_used;
    EXPECT_EQ(cut_curves(cloud, d, CutRule::cover_at, given), by_rule);
    EXPECT_EQ(given.t_used, cover.t_used);
    EXPECT_FALSE(given.tauto);
}

TEST(CurveRun, JumpAndGivenCutsMatchTheSpecifiedDriver) {
    const PointCloud cloud = crossing_lines(3, 1.0);
    struct Case {
        CutRule rule;
        double t;
        bool is_dmax;
    };
    for (const Case& c : {Case{CutRule::jump, 0.0, false}, Case{CutRule::given, 1.0, false},
                          Case{CutRule::given, 3.0, true}, Case{CutRule::jump, 0.0, true}}) {
        QuorvelParameters p = defaults();
        p.tauto = c.rule == CutRule::jump;
        p.t = c.t;
        p.is_dmax = c.is_dmax;
        p.dmax = 4.0;
        p.dmax_dnn = true;
        QuorvelParameters q = p;
        const Group expected = quorvel(cloud, q, nullptr);
        QuorvelParameters used = p;
        const TripletDendrogram d = build_triplet_dendrogram(cloud, used);
        const Group got = cut_curves(cloud, d, c.rule, used);
        EXPECT_EQ(got, expected) << c.t;
        EXPECT_EQ(used.t_used, q.t_used);
        EXPECT_EQ(used.dmax, q.dmax);
        EXPECT_EQ(used.removed_clusters, q.removed_clusters);
    }
}

TEST(CurveRun, BadDendrogramsAreRefused) {
    TripletDendrogram d;
    d.triplets = {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}};
    d.merge = {-1, 1, -2, -3};
    d.height = {0.1, 0.2};
    EXPECT_NO_THROW(check_dendrogram(d, 5));
    EXPECT_THROW(check_dendrogram(d, 4), std::invalid_argument);
    for (const std::vector<int>& merge :
         {std::vector<int>{-1, 2, -2, -3}, std::vector<int>{-1, 1, -1, -3},
          std::vector<int>{-1, 1, -2, -4}, std::vector<int>{-1, 1, -2}}) {
        TripletDendrogram bad = d;
        bad.merge = merge;
        EXPECT_THROW(check_dendrogram(bad, 5), std::invalid_argument);
    }
}

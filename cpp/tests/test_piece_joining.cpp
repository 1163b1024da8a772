// Tests of joining curve pieces end to end: a curve broken in two is mended, across a stretch
// another curve occupies too, while corners, empty gaps and tracks leaving a common vertex
// stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "curves/curve_finishing.h"
#include "curves/piece_joining.h"
#include "curves/piece_judgement.h"

namespace {

struct Scene {
    PointCloud cloud;
    std::vector<std::vector<std::size_t>> pieces;  // cloud positions of each piece

    // Evenly spaced points from a to b (end excluded) with a small zigzag, as one new piece
    // unless it only fills the cloud.
    void segment(double ax, double ay, double bx, double by, int n, bool piece = true) {
        std::vector<std::size_t> positions;
        for (int i = 0; i < n; ++i) {
            const double f = static_cast<double>(i) / n;
            const double wiggle = (i % 2 ? 0.05 : -0.05);
            positions.push_back(cloud.size());
            cloud.push_back(Point(ax + f * (bx - ax) - wiggle * (by - ay) / n,
                                  ay + f * (by - ay) + wiggle * (bx - ax) / n, 0.0, cloud.size()));
        }
        if (piece) pieces.push_back(positions);
    }

    void arc(double radius, double from, double to, int n, bool piece = true) {
        std::vector<std::size_t> positions;
        for (int i = 0; i < n; ++i) {
            const double phi = from + (to - from) * i / (n - 1);
            positions.push_back(cloud.size());
            cloud.push_back(
                Point(radius * std::cos(phi), radius * std::sin(phi), 0.0, cloud.size()));
        }
        if (piece) pieces.push_back(positions);
    }

    std::vector<CoverPiece> judged() const {
        std::vector<CoverPiece> out;
        for (const auto& p : pieces) {
            auto split = split_and_judge(p, cloud, CoverOptions{});
            EXPECT_EQ(split.size(), 1u);
            EXPECT_TRUE(split[0].curve_like);
            out.push_back(split[0]);
        }
        return out;
    }

    std::size_t joined_count() const {
        CloudIndex index(cloud);
        return join_pieces(judged(), cloud, index, CoverOptions{}).size();
    }
};

TEST(PieceJoining, MendsALineBrokenInTwo) {
    Scene s;
    s.segment(0, 0, 40, 0, 40);
    s.segment(43, 0, 83, 0, 40);
    CloudIndex index(s.cloud);
    const auto joined = join_pieces(s.judged(), s.cloud, index, CoverOptions{});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].points.size(), 80u);
    EXPECT_TRUE(joined[0].curve_like);
}

TEST(PieceJoining, MendsAGapOfAFewEmptySpacings) {
    // points drawn at random along a curve leave gaps like this one; a true gap is longer
    Scene s;
    s.segment(0, 0, 40, 0, 40);
    s.segment(47, 0, 87, 0, 40);
    EXPECT_EQ(s.joined_count(), 1u);
}

TEST(PieceJoining, FillsAGapWithThePointsOfNoPiece) {
    // a 14-spacing gap, longer than the union's split allows, holding points the cut gave to
    // no piece: spread along it they fill it; two side by side in the middle leave a gap of 7
    struct Case {
        double from, to;
        int fillers;
        std::size_t pieces, points;
    };
    for (const Case& c : {Case{31.5, 44, 5, 1, 65}, Case{36, 38, 2, 2, 30}}) {
        Scene s;
        s.segment(0, 0, 30, 0, 30);
        s.segment(43, 0, 73, 0, 30);
        s.segment(c.from, 0, c.to, 0, c.fillers, false);
        CloudIndex index(s.cloud);
        const auto joined = join_pieces(s.judged(), s.cloud, index, CoverOptions{});
        ASSERT_EQ(joined.size(), c.pieces) << c.fillers << " fillers";
        EXPECT_EQ(joined[0].points.size(), c.points) << c.fillers << " fillers";
    }
}

TEST(PieceJoining, MendsParallelLinesEachOnItsOwn) {
    // three lines, each broken at the same places: five spacings apart, the ends of the
    // neighbouring lines lie beside each joint; three apart, they lie near every joint too,
    // but run along it
    struct Case {
        double apart;
        int fragments;  // of 80 points with a gap of 3 spacings between them
    };
    for (const Case& c : {Case{5.0, 2}, Case{3.0, 4}}) {
        Scene s;
        const int n = 80 / c.fragments;
        for (double y : {0.0, c.apart, 2 * c.apart}) {
            for (int f = 0; f < c.fragments; ++f)
                s.segment(f * (n + 3.0), y, f * (n + 3.0) + n, y, n);
        }
        CloudIndex index(s.cloud);
        const auto joined = join_pieces(s.judged(), s.cloud, index, CoverOptions{});
        ASSERT_EQ(joined.size(), 3u) << c.apart << " apart";
        for (const auto& piece : joined) {
            ASSERT_EQ(piece.points.size(), 80u);
            const double y = s.cloud[piece.points.front()].y;
            for (std::size_t p : piece.points) EXPECT_NEAR(s.cloud[p].y, y, 0.5);
        }
    }
}

TEST(PieceJoining, FollowsTheTurnOfAnArcAcrossAnOccupiedStretch) {
    // a circle of radius 20 with a 10-spacing stretch taken by a line touching it there
    Scene s;
    const double pi = 3.14159265358979323846;
    const double gap = 10.0 / 20.0;  // radians
    s.arc(20, pi / 2 + gap / 2, pi / 2 + pi, 64);
    s.arc(20, pi / 2 + pi + 0.05, pi / 2 + 2 * pi - gap / 2, 58);
    s.segment(-30, 20, 30, 20, 60, false);
    EXPECT_EQ(s.joined_count(), 1u);
}

TEST(PieceJoining, MendsASpiralTighterThanACutsPieceMayTurn) {
    // The spiral r = phi from phi = 2 pi outwards, points a spacing apart along it, broken 12
    // points in: its inner turn is too tight for one piece of a cut, but steady.
    const double pi = std::acos(-1.0);
    auto at = [](double phi) { return Point(phi * std::cos(phi), phi * std::sin(phi), 0); };
    std::vector<Point> path{at(2 * pi)};
    double run = 0.0;
    for (double phi = 2 * pi, fine = 0.0005; path.size() < 90; phi += fine) {
        const Point p = at(phi), q = at(phi + fine);
        run += std::hypot(q.x - p.x, q.y - p.y);
        if (run >= 1.0) {
            path.push_back(q);
            run = 0.0;
        }
    }
    Scene s;
    s.pieces.resize(2);
    for (std::size_t i = 0; i < path.size(); ++i) {
        s.pieces[i < 12 ? 0 : 1].push_back(i);
        s.cloud.push_back(Point(path[i].x, path[i].y, 0, i));
    }
    CloudIndex index(s.cloud);
    std::vector<std::size_t> all(path.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    EXPECT_FALSE(one_curve(split_and_judge(all, s.cloud, CoverOptions{})));
    const auto joined = join_pieces(s.judged(), s.cloud, index, CoverOptions{});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].points, all);
}

TEST(PieceJoining, MendsACurveBentWhereAnotherPieceCrossesIt) {
    // a curve that bends by 45 degrees across a 13-spacing stretch: too much for a plain gap,
    // but where another piece runs through the stretch, it took the points there, and they
    // bridge the gap in the union
    const double pi = 3.14159265358979323846;
    const double a = 45 * pi / 180;
    for (bool crossing_piece : {true, false}) {
        Scene s;
        s.segment(-30, 0, -6.5, 0, 24);
        s.segment(6.5, 0, 6.5 + 24 * std::cos(a), 24 * std::sin(a), 24);
        s.segment(0, -20, 0, 20, 40, crossing_piece);
        // with the crossing piece: the bent curve and the crossing line; without it, the cloud
        // points alone do not make the stretch a crossing
        EXPECT_EQ(s.joined_count(), 2u) << (crossing_piece ? "crossed" : "points only");
    }
}

TEST(PieceJoining, ClosesACircleWhoseArcALineTouchingItTook) {
    // a circle of radius 20 whose piece lacks a 50-degree arc, where a tangent line runs
    const double pi = 3.14159265358979323846;
    const double deg = pi / 180;
    for (bool line_piece : {true, false}) {
        Scene s;
        s.arc(20, 25 * deg, 335 * deg, 108);
        s.arc(20, 338 * deg, 382 * deg, 16, false);
        s.segment(20.3, -30, 20.3, 30, 60, line_piece);
        CloudIndex index(s.cloud);
        const auto joined = join_pieces(s.judged(), s.cloud, index, CoverOptions{});
        std::size_t circle_points = 0;  // of the piece holding the circle's first point
        for (const auto& piece : joined)
            if (std::count(piece.points.begin(), piece.points.end(), std::size_t{0}))
                circle_points = std::count_if(piece.points.begin(), piece.points.end(),
                                              [](std::size_t p) { return p < 124; });
        // closed, the circle takes back its arc; with no piece on the line, the arc's points
        // are no sign of another curve there, and it stays open
        EXPECT_EQ(circle_points, line_piece ? 124u : 108u) << (line_piece ? "line" : "no line");
    }
}

TEST(PieceJoining, ClosesACircleBesideWhichALineRuns) {
    // a circle of radius 20 lacking a 30-degree arc, past which a line runs a spacing outside
    // it: the line's points within the usual band of the arc make the closed circle branch,
    // the arc's own points alone close it
    const double pi = 3.14159265358979323846;
    const double deg = pi / 180;
    Scene s;
    s.arc(20, 15 * deg, 345 * deg, 120);
    s.arc(20, 348 * deg, 372 * deg, 10, false);
    s.segment(21.1, -30, 21.1, 30, 60);
    CloudIndex index(s.cloud);
    const auto joined = join_pieces(s.judged(), s.cloud, index, CoverOptions{});
    ASSERT_EQ(joined.size(), 2u);
    const auto& circle =
        std::count(joined[0].points.begin(), joined[0].points.end(), std::size_t{0}) ? joined[0]
                                                                                     : joined[1];
    EXPECT_EQ(circle.points.size(), 130u);
    EXPECT_LT(circle.points.back(), 130u);  // none of the line's
}

TEST(PieceJoining, KeepsApartWhatIsNotOneCurve) {
    struct Case {
        const char* name;
        Scene scene;
    };
    std::vector<Case> cases;
    {
        Scene corner;  // a right angle
        corner.segment(0, 0, 30, 0, 30);
        corner.segment(31, 1, 31, 31, 30);
        cases.push_back({"corner", corner});
    }
    {
        Scene gap;  // collinear, but 15 empty spacings apart
        gap.segment(0, 0, 30, 0, 30);
        gap.segment(45, 0, 75, 0, 30);
        cases.push_back({"empty gap", gap});
    }
    {
        Scene vertex;  // five tracks from one vertex, two of them in line
        const double pi = 3.14159265358979323846;
        for (double a : {0.0, pi, 1.5, 2.6, 4.4}) {
            vertex.segment(std::cos(a), std::sin(a), 31 * std::cos(a), 31 * std::sin(a), 30);
        }
        cases.push_back({"vertex", vertex});
    }
    {
        // six points beyond a line's end that curl away on an arc of radius 5 spacings: the
        // two would turn as steadily as a tight curve, but so short a piece says little of how
        // its curve turns
        Scene curl;
        const double pi = std::acos(-1.0);
        curl.pieces.resize(2);
        for (int i = 0; i < 30; ++i) {
            curl.pieces[0].push_back(curl.cloud.size());
            curl.cloud.push_back(Point(i, 0, 0, curl.cloud.size()));
        }
        for (int j = 0; j < 6; ++j) {
            const double phi = -pi / 2 + (2 * pi / 3) * j / 5;
            curl.pieces[1].push_back(curl.cloud.size());
            curl.cloud.push_back(
                Point(30 + 5 * std::cos(phi), 5 + 5 * std::sin(phi), 0, curl.cloud.size()));
        }
        cases.push_back({"curl", curl});
    }
    for (const Case& c : cases) EXPECT_EQ(c.scene.joined_count(), c.scene.pieces.size()) << c.name;
}

}  // namespace

namespace {

// A line crossing another, whose piece took a stretch of the crossing line as a branch: the
// finished curves give the stretch back to the crossing line, which comes out whole.
TEST(FinishCurves, AStretchHeldAsABranchGoesBackToItsCurve) {
    Scene s;
    s.segment(-60, 0, 60, 0, 120, false);  // the line whose piece takes the branch
    const double c = std::cos(0.7), d = std::sin(0.7);
    auto along = [&](double t0, double t1) {  // the crossing line from t0 to t1
        s.segment(t0 * c, t0 * d, t1 * c, t1 * d, static_cast<int>(t1 - t0), false);
        std::vector<std::size_t> last;
        for (std::size_t i = s.cloud.size() - static_cast<std::size_t>(t1 - t0); i < s.cloud.size();
             ++i)
            last.push_back(i);
        return last;
    };
    std::vector<std::size_t> first(121);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = i;
    const auto before = along(-50, -1);
    const auto branch = along(1, 14);
    const auto after = along(15, 50);
    std::vector<std::size_t> line_piece = first;
    line_piece.insert(line_piece.end(), branch.begin(), branch.end());
    s.pieces = {line_piece, before, after};
    std::vector<CoverPiece> pieces;
    for (const auto& p : s.pieces) pieces.push_back(split_and_judge(p, s.cloud, CoverOptions{})[0]);
    ASSERT_TRUE(pieces[0].curve_like);
    const auto curves = finish_curves(pieces, s.cloud, CoverOptions{});
    ASSERT_EQ(curves.size(), 2u);
    std::vector<std::size_t> crossing = before;
    crossing.insert(crossing.end(), branch.begin(), branch.end());
    crossing.insert(crossing.end(), after.begin(), after.end());
    bool whole = false;
    for (const auto& curve : curves)
        whole =
            whole || std::includes(curve.begin(), curve.end(), crossing.begin(), crossing.end());
    EXPECT_TRUE(whole);
}

}  // namespace

namespace {

// Points off a piece's path that happen to lie in a row, three spacings apart, are noise the
// piece held, not a stretch of a curve: they must not come back as a curve of their own.
TEST(FinishCurves, SparsePointsLeftOutAreNoCurve) {
    Scene s;
    s.segment(0, 0, 200, 0, 200, false);
    std::vector<std::size_t> piece(200);
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = i;
    for (int i = 0; i < 8; ++i) {
        piece.push_back(s.cloud.size());
        s.cloud.push_back(Point(90.0 + 3 * i, 5.0, 0.0, s.cloud.size()));
    }
    std::vector<CoverPiece> pieces{split_and_judge(piece, s.cloud, CoverOptions{})[0]};
    ASSERT_TRUE(pieces[0].curve_like);
    const auto curves = finish_curves(pieces, s.cloud, CoverOptions{});
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].size(), 200u);
}

}  // namespace

namespace {

// Two pieces that run along the same stretch of a curve, as two clusters of one curve's
// triplets leave them: their ends do not meet, so only their overlap tells they are one
// curve. Two lines crossing at a shallow angle overlap near the crossing too, but together
// they are no single curve.
TEST(FinishCurves, PiecesAlongTheSameStretchMakeOneCurve) {
    struct Case {
        const char* name;
        double angle;  // of the second line's points to the first's, in degrees
        std::size_t curves;
    };
    const double pi = 3.14159265358979323846;
    for (const Case& c : {Case{"one line", 0.0, 1u}, Case{"shallow crossing", 1.5, 2u}}) {
        Scene s;
        std::vector<std::size_t> first, second;
        if (c.angle == 0.0) {
            s.segment(0, 0, 200, 0, 200, false);
            for (std::size_t i = 0; i < 200; ++i) (i <= 130 ? first : second).push_back(i);
            for (std::size_t i = 70; i <= 130; ++i) second.push_back(i);
            std::sort(second.begin(), second.end());
        } else {
            const double a = c.angle * pi / 180;
            s.segment(0, 0, 200, 0, 200, false);
            s.segment(100 - 100 * std::cos(a), -100 * std::sin(a), 100 + 100 * std::cos(a),
                      100 * std::sin(a), 200, false);
            for (std::size_t i = 0; i < 200; ++i) first.push_back(i);
            for (std::size_t i = 200; i < 400; ++i) second.push_back(i);
        }
        std::vector<CoverPiece> pieces;
        for (const auto& p : {first, second}) {
            const auto judged = split_and_judge(p, s.cloud, CoverOptions{});
            ASSERT_EQ(judged.size(), 1u) << c.name;
            ASSERT_TRUE(judged[0].curve_like) << c.name;
            pieces.push_back(judged[0]);
        }
        const auto curves = finish_curves(pieces, s.cloud, CoverOptions{});
        ASSERT_EQ(curves.size(), c.curves) << c.name;
        if (c.curves == 1u) EXPECT_EQ(curves[0].size(), 200u);
    }
}

}  // namespace

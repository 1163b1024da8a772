// Tests of following a piece past its ends: it takes the free points that continue it, along a
// line or an arc, and leaves alone the points beside its way and those another curve holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "curves/piece_extension.h"
#include "curves/piece_judgement.h"

namespace {

struct Cloud {
    PointCloud cloud;

    std::vector<std::size_t> add(const std::vector<std::array<double, 2>>& xy) {
        std::vector<std::size_t> out;
        for (const auto& p : xy) {
            out.push_back(cloud.size());
            cloud.push_back(Point(p[0], p[1], 0.0, cloud.size()));
        }
        return out;
    }

    CoverPiece piece(const std::vector<std::size_t>& points) const {
        auto judged = split_and_judge(points, cloud, CoverOptions{});
        EXPECT_EQ(judged.size(), 1u);
        EXPECT_TRUE(judged[0].curve_like);
        return judged[0];
    }
};

// n points along y = 0 from x0, one apart, with a small zigzag
std::vector<std::array<double, 2>> row(double x0, int n, double y = 0.0) {
    std::vector<std::array<double, 2>> out;
    for (int i = 0; i < n; ++i) out.push_back({x0 + i, y + (i % 2 ? 0.05 : -0.05)});
    return out;
}

bool holds(const CoverPiece& piece, const std::vector<std::size_t>& points) {
    return std::all_of(points.begin(), points.end(), [&](std::size_t p) {
        return std::binary_search(piece.points.begin(), piece.points.end(), p);
    });
}

TEST(PieceExtension, TakesTheFreePointsThatContinueALine) {
    Cloud c;
    const auto own = c.add(row(0, 30));
    // the rest of the line, thinned as random sampling thins it: gaps of up to four spacings
    std::vector<std::array<double, 2>> rest;
    for (double x : {31.0, 32.5, 36.5, 37.0, 40.0, 44.0, 45.0, 46.0}) rest.push_back({x, 0.0});
    const auto more = c.add(rest);
    const auto beside = c.add({{33.0, 3.0}, {38.0, -4.0}});  // off the line's way
    const auto far = c.add({{52.0, 0.0}});                   // beyond a gap of six spacings
    std::vector<CoverPiece> pieces{c.piece(own)};
    CloudIndex index(c.cloud);
    extend_pieces(pieces, c.cloud, index, CoverOptions());
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(holds(pieces[0], more));
    for (std::size_t p : beside) EXPECT_FALSE(holds(pieces[0], {p}));
    EXPECT_FALSE(holds(pieces[0], far));
    EXPECT_EQ(pieces[0].points.size(), own.size() + more.size());
    EXPECT_EQ(pieces[0].path.back(), more.back());
}

// n points at random positions along y = 0 from x0: gaps drawn from an exponential of mean one,
// by a fixed sequence
std::vector<std::array<double, 2>> random_row(double x0, int n) {
    std::vector<std::array<double, 2>> out;
    double x = x0;
    for (int i = 0; i < n; ++i) {
        out.push_back({x, 0.0});
        const double u = std::fmod((i + 1) * 0.6180339887498949, 1.0);
        x -= std::log(u);
    }
    return out;
}

TEST(PieceExtension, WalksPastARandomGapIntoTheOpenOnly) {
    // A line sampled at random positions: a gap of seven mean spacings cuts it, and the stretch
    // beyond is free. The walk crosses the gap, unless the stretch lies beside another curve.
    for (bool beside_another : {false, true}) {
        SCOPED_TRACE(beside_another ? "beside another curve" : "in the open");
        Cloud c;
        const auto own_xy = random_row(0, 40);
        const auto own = c.add(own_xy);
        const auto more = c.add(random_row(own_xy.back()[0] + 7.0, 8));
        std::vector<CoverPiece> pieces{c.piece(own)};
        if (beside_another) {
            std::vector<std::array<double, 2>> other_xy;
            for (int i = 0; i < 30; ++i) other_xy.push_back({own_xy.back()[0] + i, -3.0});
            pieces.push_back(c.piece(c.add(other_xy)));
        }
        CloudIndex index(c.cloud);
        extend_pieces(pieces, c.cloud, index, CoverOptions());
        EXPECT_EQ(holds(pieces[0], more), !beside_another);
    }
}

TEST(PieceExtension, FollowsTheTurnOfAnArc) {
    Cloud c;
    const double pi = 3.14159265358979323846;
    std::vector<std::array<double, 2>> held, rest;
    for (int i = 0; i < 120; ++i) {  // radius 20, one spacing apart
        const double phi = i / 20.0;
        (phi < pi ? held : rest).push_back({20 * std::cos(phi), 20 * std::sin(phi)});
    }
    const auto own = c.add(held);
    const auto more = c.add(rest);
    std::vector<CoverPiece> pieces{c.piece(own)};
    CloudIndex index(c.cloud);
    extend_pieces(pieces, c.cloud, index, CoverOptions());
    EXPECT_TRUE(holds(pieces[0], more));
}

TEST(PieceExtension, LeavesAnotherCurvesPointsAlone) {
    // a line whose continuation another line holds (they meet at a shallow angle): the walk
    // takes nothing of it, and the other piece keeps its points
    Cloud c;
    const auto own = c.add(row(0, 30));
    std::vector<std::array<double, 2>> other_xy;
    for (int i = 0; i < 30; ++i) other_xy.push_back({30.0 + i, 0.2 * i});
    const auto other = c.add(other_xy);
    std::vector<CoverPiece> pieces{c.piece(own), c.piece(other)};
    CloudIndex index(c.cloud);
    extend_pieces(pieces, c.cloud, index, CoverOptions());
    EXPECT_EQ(pieces[0].points.size(), own.size());
    EXPECT_EQ(pieces[1].points.size(), other.size());
}

}  // namespace

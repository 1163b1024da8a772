// Tests of following pieces on as tracks: interleaved helices and close parallel lines drawn at
// random along them come out one track each, and tracks stop at a vertex and where a closed
// curve comes round to its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "curves/curve_band.h"
#include "curves/piece_judgement.h"
#include "curves/piece_tracking.h"
#include "curves/vertex_split.h"
#include "geometry/vec3.h"

namespace {

struct Scene {
    PointCloud cloud;
    std::vector<int> origin;  // of each point: its curve, or -1
    std::mt19937 rng{7};

    void add(double x, double y, double z, int curve) {
        cloud.push_back(Point(x, y, z, cloud.size()));
        origin.push_back(curve);
    }

    // count points at uniformly random arc lengths along f(s), s in [0, length], jittered
    template <typename F>
    void curve(const F& f, double length, int count, double jitter, int id) {
        std::uniform_real_distribution<double> along(0.0, length);
        std::normal_distribution<double> noise(0.0, jitter);
        std::vector<double> s(count);
        for (double& v : s) v = along(rng);
        std::sort(s.begin(), s.end());
        for (double v : s) {
            const Vec3 p = f(v);
            add(p.x + noise(rng), p.y + noise(rng), p.z + (cloud.is2d() ? 0.0 : noise(rng)), id);
        }
    }

    // the points of curve id with arc lengths in [from, to) as a judged piece
    std::vector<CoverPiece> pieces_of(int id, const std::vector<std::pair<int, int>>& ranges) {
        std::vector<std::size_t> mine;
        for (std::size_t i = 0; i < cloud.size(); ++i)
            if (origin[i] == id) mine.push_back(i);
        std::vector<CoverPiece> out;
        for (auto [from, to] : ranges) {
            std::vector<std::size_t> part(mine.begin() + from, mine.begin() + to);
            std::sort(part.begin(), part.end());
            for (CoverPiece& p : split_and_judge(part, cloud, CoverOptions{}))
                if (p.curve_like) out.push_back(std::move(p));
        }
        return out;
    }

    // the curves the tracks make, as the cover rule makes them: parted at vertices, each the
    // band along its track
    std::vector<std::vector<std::size_t>> tracked(const std::vector<CoverPiece>& pieces) const {
        CloudIndex index(cloud);
        std::vector<CoverPiece> tracks = track_pieces(
            pieces, cloud, index, std::numeric_limits<double>::infinity(), CoverOptions());
        split_at_vertices(tracks, cloud, index, CoverOptions{});
        return curve_bands(tracks, cloud, index, BandOptions());
    }

    // of a curve, the share of its points on its main curve and how many of that curve's points
    // it holds
    struct Purity {
        int curve;
        double share;
        std::size_t held;
    };
    Purity purity(const std::vector<std::size_t>& points) const {
        std::vector<std::size_t> count(16, 0);
        for (std::size_t p : points)
            if (origin[p] >= 0) ++count[static_cast<std::size_t>(origin[p])];
        const auto top = std::max_element(count.begin(), count.end());
        return {static_cast<int>(top - count.begin()),
                static_cast<double>(*top) / static_cast<double>(points.size()), *top};
    }
    std::size_t on_curve(int id) const {
        return static_cast<std::size_t>(std::count(origin.begin(), origin.end(), id));
    }
};

Vec3 helix(double phase, double s) {
    const double radius = 10, c = 8 / (2 * pi);
    const double phi = s / std::sqrt(radius * radius + c * c);
    return {radius * std::cos(phi + phase), radius * std::sin(phi + phase), c * phi};
}

TEST(PieceTracking, FollowsEachOfTwoInterleavedHelicesAcrossRandomGaps) {
    // two helices of radius 10 climbing 8 a turn, half a turn apart: their turns lie 4 apart,
    // and gaps along them reach as far; pieces of a few dozen points along each
    Scene scene;
    const double length = 4 * std::sqrt(100 + std::pow(8 / (2 * pi), 2)) * 2 * pi;
    for (int h = 0; h < 2; ++h)
        scene.curve([&](double s) { return helix(h * pi, s); }, length, 250, 0.2, h);
    std::uniform_real_distribution<double> box(-15, 15), up(-5, 37);
    for (int i = 0; i < 100; ++i) scene.add(box(scene.rng), box(scene.rng), up(scene.rng), -1);
    std::vector<CoverPiece> pieces = scene.pieces_of(0, {{20, 60}, {150, 190}});
    for (CoverPiece& p : scene.pieces_of(1, {{100, 140}})) pieces.push_back(std::move(p));

    const auto curves = scene.tracked(pieces);
    ASSERT_EQ(curves.size(), 2u);
    for (const auto& curve : curves) {
        const Scene::Purity p = scene.purity(curve);
        EXPECT_GT(p.share, 0.95) << "curve " << p.curve;
        EXPECT_GT(p.held, 0.9 * scene.on_curve(p.curve)) << "curve " << p.curve;
    }
    EXPECT_NE(scene.purity(curves[0]).curve, scene.purity(curves[1]).curve);
}

TEST(PieceTracking, KeepsToEachOfThreeParallelLinesTwoApart) {
    Scene scene;
    scene.cloud.set2d(true);
    for (int j = 0; j < 3; ++j)
        scene.curve([&](double s) { return Vec3{s, 2.0 * j, 0}; }, 150, 150, 0.1, j);
    std::vector<CoverPiece> pieces;
    for (int j = 0; j < 3; ++j)
        for (CoverPiece& p : scene.pieces_of(j, {{60, 90}})) pieces.push_back(std::move(p));
    const auto curves = scene.tracked(pieces);
    ASSERT_EQ(curves.size(), 3u);
    for (const auto& curve : curves) {
        const Scene::Purity p = scene.purity(curve);
        EXPECT_GT(p.share, 0.97);
        EXPECT_GT(p.held, 0.9 * 150);
    }
}

TEST(PieceTracking, StopsAtAVertexAndWhereACircleClosesBesideALine) {
    // eight straight tracks leave the origin in 3-D, two of them in opposite directions
    Scene vertex;
    const Vec3 ways[] = {{1, 0, 0},         {-1, 0, 0},      {0.2, 1, 0.1},     {0.3, -0.4, 1},
                         {-0.5, 0.6, -0.8}, {0.1, -1, -0.4}, {-0.6, -0.3, 0.9}, {0.7, 0.5, -0.6}};
    for (int k = 0; k < 8; ++k) {
        const Vec3 way = unit(ways[k]);
        vertex.curve([&](double s) { return s * way; }, 60, 60, 0.1, k);
    }
    std::vector<CoverPiece> arms;
    for (int k = 0; k < 8; ++k)
        for (CoverPiece& p : vertex.pieces_of(k, {{2, 60}})) arms.push_back(std::move(p));
    const auto tracks = vertex.tracked(arms);
    // no curve runs on through the vertex along a second track (the points near the vertex
    // lie on several), and every track is one curve
    std::vector<std::size_t> best_held(8, 0);
    for (const auto& track : tracks) {
        const Scene::Purity p = vertex.purity(track);
        EXPECT_LT(track.size() - p.held, 12u) << "curve " << p.curve;
        best_held[static_cast<std::size_t>(p.curve)] =
            std::max(best_held[static_cast<std::size_t>(p.curve)], p.held);
    }
    for (std::size_t held : best_held) EXPECT_GE(held, 45u);

    // a circle of radius 15 whose start touches a tangent line: once round, its track stops
    // instead of running on along the line
    Scene touch;
    touch.cloud.set2d(true);
    touch.curve(
        [](double s) {
            return Vec3{15 * std::cos(s / 15), 15 * std::sin(s / 15), 0};
        },
        2 * pi * 15, 95, 0.1, 0);
    touch.curve([](double s) { return Vec3{15, s - 40, 0}; }, 80, 80, 0.1, 1);
    const auto circle = touch.tracked(touch.pieces_of(0, {{30, 60}}));
    ASSERT_EQ(circle.size(), 1u);
    const Scene::Purity round = touch.purity(circle[0]);
    EXPECT_EQ(round.curve, 0);
    EXPECT_GT(round.held, 85u);
    EXPECT_GT(round.share, 0.85);
}

}  // namespace

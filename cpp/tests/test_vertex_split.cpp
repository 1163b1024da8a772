// Tests of parting a piece where tracks meet: a straight piece through a vertex that other
// tracks leave is cut there, and not where fewer tracks end, where the pieces ending nearby
// run beside it, or where the meeting lies near its own end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "curves/piece_judgement.h"
#include "curves/vertex_split.h"

namespace {

const double pi = 3.14159265358979323846;

struct Scene {
    PointCloud cloud;
    std::vector<CoverPiece> pieces;

    // A piece of n points one apart from (x, y) in direction (dx, dy), with a small zigzag.
    void add_piece(double x, double y, double dx, double dy, int n) {
        std::vector<std::size_t> points;
        for (int i = 0; i < n; ++i) {
            const double side = i % 2 ? 0.05 : -0.05;
            points.push_back(cloud.size());
            cloud.push_back(
                Point(x + i * dx - side * dy, y + i * dy + side * dx, 0.0, cloud.size()));
        }
        auto judged = split_and_judge(points, cloud, CoverOptions{});
        ASSERT_EQ(judged.size(), 1u);
        ASSERT_TRUE(judged[0].curve_like);
        pieces.push_back(judged[0]);
    }
    // A track leaving (x, y) at the angle, starting one spacing away from it.
    void add_track(double x, double y, double degrees) {
        const double a = degrees * pi / 180.0;
        add_piece(x + std::cos(a), y + std::sin(a), std::cos(a), std::sin(a), 20);
    }
};

struct Case {
    std::string name;
    std::vector<double> tracks;  // angles of the tracks leaving the vertex
    double vertex_x;             // where they leave it, on the line from x = -30 to 30
    std::vector<double> beside;  // y of short pieces along the line that end at the vertex
    bool split;
};

TEST(VertexSplit, PartsALineThroughAVertexOnlyWhereTracksLeaveIt) {
    const std::vector<Case> cases = {
        {"four tracks leave the vertex", {50, 100, 230, 300}, 0, {}, true},
        {"three tracks are not a vertex", {50, 130, 250}, 0, {}, false},
        {"pieces beside the line do not count", {}, 0, {1.5, -1.5, 2.5, -2.5}, false},
        {"a vertex near the line's own end", {50, 100, 230, 300}, 29, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.add_piece(-30, 0, 1, 0, 61);  // the line, x = -30 .. 30
        for (double a : c.tracks) s.add_track(c.vertex_x, 0, a);
        for (double y : c.beside) s.add_piece(c.vertex_x + 1, y, 1, 0, 15);
        const std::size_t before = s.pieces.size();
        CloudIndex index(s.cloud);
        split_at_vertices(s.pieces, s.cloud, index, CoverOptions{});
        ASSERT_EQ(s.pieces.size(), before + (c.split ? 1 : 0));
        if (!c.split) {
            EXPECT_EQ(s.pieces[0].points.size(), 61u);
            continue;
        }
        // the two halves of the line keep all its points, one on either side of a place
        // within reach of the vertex
        const CoverPiece& left = s.pieces[0];
        const CoverPiece& right = s.pieces.back();
        EXPECT_EQ(left.points.size() + right.points.size(), 61u);
        double left_max = -1e9, right_min = 1e9;
        for (std::size_t p : left.points) left_max = std::max(left_max, s.cloud[p].x);
        for (std::size_t p : right.points) right_min = std::min(right_min, s.cloud[p].x);
        EXPECT_LT(left_max, right_min);
        EXPECT_NEAR(left_max, c.vertex_x, 3.0);
        EXPECT_TRUE(left.curve_like && right.curve_like);
    }
}

}  // namespace

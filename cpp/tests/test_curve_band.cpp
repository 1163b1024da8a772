// Tests of a curve's band: the points near its smoothed path, with the point where two curves
// cross on both, a branch taken from another curve left out, and noise beyond the band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "curves/curve_band.h"
#include "curves/piece_judgement.h"
#include "geometry/cloud_index.h"

namespace {

// Evenly spaced points along a segment with an alternating offset of 0.1 across it.
std::vector<std::size_t> add_segment(PointCloud& cloud, double ax, double ay, double bx, double by,
                                     int n) {
    std::vector<std::size_t> out;
    const double len = std::hypot(bx - ax, by - ay);
    for (int i = 0; i <= n; ++i) {
        const double f = static_cast<double>(i) / n;
        const double off = i % 2 ? 0.1 : -0.1;
        out.push_back(cloud.size());
        cloud.push_back(Point(ax + f * (bx - ax) - off * (by - ay) / len,
                              ay + f * (by - ay) + off * (bx - ax) / len, 0.0, cloud.size()));
    }
    return out;
}

CoverPiece judged(const std::vector<std::size_t>& points, const PointCloud& cloud) {
    auto pieces = split_and_judge(points, cloud, CoverOptions{});
    EXPECT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(pieces[0].curve_like);
    return pieces[0];
}

bool holds(const std::vector<std::size_t>& v, std::size_t p) {
    return std::binary_search(v.begin(), v.end(), p);
}

TEST(CurveBand, PointsWhereCurvesCrossLieOnBoth) {
    PointCloud cloud;
    auto across = add_segment(cloud, -40, 0, 40, 0, 80);
    auto up = add_segment(cloud, 0, -40, 0, 40, 80);
    // each piece without the points near the crossing, which another cluster took
    auto far_from_centre = [&](std::vector<std::size_t> v) {
        v.erase(
            std::remove_if(v.begin(), v.end(),
                           [&](std::size_t p) { return std::hypot(cloud[p].x, cloud[p].y) < 3; }),
            v.end());
        return v;
    };
    const std::size_t centre = cloud.size();
    cloud.push_back(Point(0.05, -0.05, 0.0, centre));
    CloudIndex index(cloud);
    const auto bands =
        curve_bands({judged(far_from_centre(across), cloud), judged(far_from_centre(up), cloud)},
                    cloud, index, BandOptions());
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_TRUE(holds(bands[0], centre));
    EXPECT_TRUE(holds(bands[1], centre));
    for (std::size_t p : across) EXPECT_TRUE(holds(bands[0], p)) << p;
    for (std::size_t p : up) EXPECT_TRUE(holds(bands[1], p)) << p;
}

TEST(CurveBand, LeavesOutABranchAndFarNoise) {
    PointCloud cloud;
    auto line = add_segment(cloud, 0, 0, 80, 0, 80);
    auto branch = add_segment(cloud, 40, 1, 44, 5, 4);  // a short stretch of another curve
    const std::size_t noise = cloud.size();
    cloud.push_back(Point(20, 3, 0.0, noise));
    std::vector<std::size_t> piece = line;
    piece.insert(piece.end(), branch.begin() + 1, branch.end());
    std::sort(piece.begin(), piece.end());
    CloudIndex index(cloud);
    const auto bands = curve_bands({judged(piece, cloud)}, cloud, index, BandOptions());
    ASSERT_EQ(bands.size(), 1u);
    for (std::size_t p : line) EXPECT_TRUE(holds(bands[0], p)) << p;
    for (std::size_t i = 2; i < branch.size(); ++i) EXPECT_FALSE(holds(bands[0], branch[i]));
    EXPECT_FALSE(holds(bands[0], noise));
}

}  // namespace

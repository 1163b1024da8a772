// Tests of the shape fitted to the end of a path: where a line, a circle and a helix go on past
// the stretch they were fitted to, and the offsets of a stretch longer than half a turn.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "curves/end_fit.h"

namespace {

// Points a spacing apart along a helix of the given radius and rise per turn (0: a circle),
// from arc length `from` on, each moved by Gaussian jitter.
std::vector<Vec3> helix_points(double radius, double rise, double from, double length,
                               double jitter = 0.0, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, jitter > 0 ? jitter : 1.0);
    const double c = rise / (2 * pi);
    const double speed = std::sqrt(radius * radius + c * c);
    std::vector<Vec3> out;
    for (double s = from; s <= from + length + 1e-9; s += 1.0) {
        const double phi = s / speed;
        Vec3 p{radius * std::cos(phi), radius * std::sin(phi), c * phi};
        if (jitter > 0) p = p + Vec3{noise(rng), noise(rng), noise(rng)};
        out.push_back(p);
    }
    return out;
}

// The largest offset of the curve's own continuation from `from` to `from + length`.
double worst_offset_ahead(const EndFit& fit, double radius, double rise, double from,
                          double length) {
    double worst = 0.0;
    for (const Vec3& q : helix_points(radius, rise, from, length)) {
        const EndOffset at = end_offset(fit, q);
        EXPECT_GT(at.ahead, 0.0);
        worst = std::max(worst, at.off);
    }
    return worst;
}

TEST(EndFit, TellsWhereALineACircleAndAHelixGoOn) {
    // a line: along x with a little zigzag
    std::vector<Vec3> line;
    for (int i = 0; i < 20; ++i) line.push_back({static_cast<double>(i), i % 2 ? 0.05 : -0.05, 0});
    const EndFit straight = fit_end(line, EndFitOptions());
    EXPECT_FALSE(straight.arc);
    EXPECT_NEAR(end_offset(straight, {29, 0, 0}).ahead, 10.0, 1e-3);
    EXPECT_LT(end_offset(straight, {29, 0, 0}).off, 0.05);
    EXPECT_NEAR(end_offset(straight, {29, 2, 0}).off, 2.0, 0.05);
    EXPECT_LT(end_offset(straight, {10, 0, 0}).ahead, 0.0);

    // a circle of radius 10 from a stretch of 20: it goes on round, not straight on
    const EndFit round = fit_end(helix_points(10, 0, 0, 20), EndFitOptions());
    ASSERT_TRUE(round.arc);
    EXPECT_NEAR(round.radius, 10.0, 1e-6);
    EXPECT_LT(worst_offset_ahead(round, 10, 0, 21, 12), 1e-6);

    // A helix climbing 8 a turn, fitted over 50 (most of a turn): the plane of the points tilts
    // to take up the rise, so the plain fit falls off the helix ahead; turned to the axis, the
    // fit follows it.
    const std::vector<Vec3> climb = helix_points(10, 8, 0, 50);
    EXPECT_GT(worst_offset_ahead(fit_end(climb, EndFitOptions()), 10, 8, 52, 12), 1.0);
    const EndFit helix = fit_end(climb, EndFitOptions(), true, true);
    EXPECT_LT(worst_offset_ahead(helix, 10, 8, 52, 12), 0.01);
    EXPECT_NEAR(helix.radius, 10.0, 0.01);
    EXPECT_NEAR(std::fabs(helix.w.z), 1.0, 1e-4);
}

TEST(EndFit, TakesAnArcOnlyWhereItExplainsTheStretchBetterThanALine) {
    // A jittered straight stretch bends by chance; an arc fitted to it would bend the way on by
    // a spacing or two a gap ahead, onto a curve beside it. A gentle true arc stays an arc.
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> noise(0.0, 0.3);
        std::vector<Vec3> line;
        for (int i = 0; i < 25; ++i) line.push_back({static_cast<double>(i), noise(rng), 0.0});
        EXPECT_FALSE(fit_end(line, EndFitOptions()).arc) << "seed " << seed;
        EXPECT_TRUE(fit_end(helix_points(40, 0, 0, 25, 0.1, seed), EndFitOptions()).arc)
            << "seed " << seed;
    }
}

TEST(EndFit, MeasuresEveryPointOfAStretchOnItsOwnTurn) {
    // a turn and a half of a helix about its own axis: points more than half a turn back from
    // the end lie on their turn of the helix, not on the turn nearest the end
    const std::vector<Vec3> stretch = helix_points(5, 6, 0, 45);
    const EndFit fit = fit_end_about(stretch, {0, 0, 1}, EndFitOptions());
    ASSERT_TRUE(fit.arc);
    for (double off : stretch_offsets(fit, stretch)) EXPECT_LT(off, 1e-6);
    EXPECT_LT(fit.spread, 1e-6);
    // the end's own turn: the nearest points of the turn below lie a rise away
    EXPECT_NEAR(end_offset(fit, stretch.back() - Vec3{0, 0, 6}).off, 6.0, 1e-6);
}

TEST(EndFit, LeavesOutAFarPointAndScalesWithTheCloud) {
    std::vector<Vec3> stretch = helix_points(10, 0, 0, 20, 0.1, 3);
    std::vector<Vec3> spoiled = stretch;
    spoiled[5] = spoiled[5] + Vec3{4, 4, 0};
    const EndFit clean = fit_end(stretch, EndFitOptions());
    const EndFit robust = fit_end(spoiled, EndFitOptions());
    const EndFit plain = fit_end(spoiled, EndFitOptions(), false);
    EXPECT_LT(robust.spread, 2 * clean.spread);
    EXPECT_GT(plain.spread, 4 * clean.spread);
    EXPECT_NEAR(robust.radius, clean.radius, 0.5);

    // a copy a thousand times as large: offsets and ways ahead a thousand times as long
    std::vector<Vec3> large;
    for (const Vec3& p : stretch) large.push_back(1000.0 * p);
    const EndFit scaled = fit_end(large, EndFitOptions());
    const Vec3 q{-2, 9, 0.5};
    EXPECT_NEAR(end_offset(scaled, 1000.0 * q).off, 1000.0 * end_offset(clean, q).off, 1e-6);
    EXPECT_NEAR(end_offset(scaled, 1000.0 * q).ahead, 1000.0 * end_offset(clean, q).ahead, 1e-6);
}

}  // namespace

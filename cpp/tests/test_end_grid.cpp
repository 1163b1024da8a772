// Tests of the grids the joining finds ends with: every place within the radius is visited,
// once, whatever the cell size, a grid that cannot number its cells visits everything, and a
// visit that says stop ends the walk; ends of pieces of many spacings are found within the reach
// of either spacing, and a removed end no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "curves/end_grid.h"
#include "curves/spaced_ends.h"

namespace {

std::vector<std::size_t> visited(const EndGrid& grid, Vec3 p, double r) {
    std::vector<std::size_t> out;
    grid.near(p, r, [&](std::size_t id) { out.push_back(id); });
    std::sort(out.begin(), out.end());
    return out;
}

TEST(EndGrid, VisitsEveryPlaceWithinTheRadiusOnce) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    std::vector<Vec3> places(500);
    for (Vec3& p : places) p = {coordinate(random), coordinate(random), coordinate(random)};
    for (double cell : {0.5, 4.0, 30.0, 1000.0}) {
        EndGrid grid(cell);
        for (std::size_t i = 0; i < places.size(); ++i) grid.add(i, places[i]);
        for (double r : {0.0, 3.0, 12.0, 40.0}) {
            for (std::size_t q = 0; q < 20; ++q) {
                const Vec3 at = places[q];
                const std::vector<std::size_t> seen = visited(grid, at, r);
                EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
                for (std::size_t i = 0; i < places.size(); ++i)
                    if (norm(places[i] - at) <= r)
                        EXPECT_TRUE(std::binary_search(seen.begin(), seen.end(), i))
                            << "cell " << cell << " r " << r << " place " << i;
            }
        }
    }
}

TEST(EndGrid, PlacesBeyondTheCellsAreStillFound) {
    const std::vector<Vec3> places = {{0, 0, 0}, {1, 0, 0}, {1e200, 0, 0}, {2, 0, 0}};
    for (double cell : {1.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        EndGrid grid(cell);
        for (std::size_t i = 0; i < places.size(); ++i) grid.add(i, places[i]);
        EXPECT_EQ(visited(grid, {0, 0, 0}, 1.5), (std::vector<std::size_t>{0, 1, 2, 3}))
            << "cell " << cell;
    }
}

TEST(EndGrid, AVisitThatReturnsFalseStopsTheWalk) {
    // a grid with usable cells and one that visits every place
    for (double cell : {2.0, 0.0}) {
        EndGrid grid(cell);
        for (std::size_t i = 0; i < 20; ++i) grid.add(i, {0.1 * static_cast<double>(i), 0, 0});
        std::size_t seen = 0;
        grid.near({1, 0, 0}, 5.0, [&](std::size_t) { return ++seen < 3; });
        EXPECT_EQ(seen, 3u) << "cell " << cell;
    }
}

TEST(SpacedEnds, FindsEveryEndWithinEitherReachOnceAndNoRemovedOne) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-60.0, 60.0), octave(-3.0, 4.0);
    const double reach = 3.0;
    std::vector<Vec3> places(400);
    std::vector<double> spacing(places.size());
    SpacedEnds ends(reach);
    for (std::size_t i = 0; i < places.size(); ++i) {
        places[i] = {coordinate(random), coordinate(random), coordinate(random)};
        spacing[i] = std::exp2(octave(random));  // spacings over seven octaves
        ends.add(i, places[i], spacing[i]);
    }
    std::vector<char> removed(places.size(), 0);
    for (std::size_t i = 0; i < places.size(); i += 7) {
        ends.remove(i);
        removed[i] = 1;
    }
    for (std::size_t q = 0; q < 40; ++q) {
        std::vector<std::size_t> seen;
        ends.within_reach(places[q], spacing[q], [&](std::size_t id) { seen.push_back(id); });
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        for (std::size_t i = 0; i < places.size(); ++i) {
            const bool found = std::binary_search(seen.begin(), seen.end(), i);
            if (removed[i])
                EXPECT_FALSE(found) << i;
            else if (norm(places[i] - places[q]) <= reach * std::max(spacing[q], spacing[i]))
                EXPECT_TRUE(found) << "end " << q << " misses " << i;
        }
        seen.clear();
        ends.near(places[q], 20.0, [&](std::size_t id) { seen.push_back(id); });
        std::sort(seen.begin(), seen.end());
        for (std::size_t i = 0; i < places.size(); ++i)
            if (!removed[i] && norm(places[i] - places[q]) <= 20.0)
                EXPECT_TRUE(std::binary_search(seen.begin(), seen.end(), i)) << q << " " << i;
    }
    // a walk through several grids stops where a visit says so
    std::size_t visits = 0;
    ends.near({0, 0, 0}, 200.0, [&](std::size_t) { return ++visits < 5; });
    EXPECT_EQ(visits, 5u);
}

}  // namespace

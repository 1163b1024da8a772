// Tests of the grid the joining finds ends with: every place within the radius is visited,
// once, whatever the cell size, a grid that cannot number its cells visits everything, and a
// visit that says stop ends the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "curves/end_grid.h"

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

}  // namespace

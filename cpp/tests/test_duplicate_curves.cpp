// Tests of dropping curves that repeat a larger one: two curves over one band of points become
// one, while a stretch of a curve inside a larger curve that runs on elsewhere stays.
#include <gtest/gtest.h>

#include <vector>

#include "curves/duplicate_curves.h"

namespace {

using Curves = std::vector<std::vector<std::size_t>>;

// Two rows of 40 points a spacing apart, one above the other (a line two pixels wide), then a
// row of 60 points far above them.
PointCloud rows() {
    PointCloud cloud;
    for (int row : {0, 1})
        for (int i = 0; i < 40; ++i) cloud.push_back(Point(i, row, 0, cloud.size()));
    for (int i = 0; i < 60; ++i) cloud.push_back(Point(i, 50, 0, cloud.size()));
    return cloud;
}

std::vector<std::size_t> span(std::size_t from, std::size_t to) {
    std::vector<std::size_t> v;
    for (std::size_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST(DuplicateCurves, ACurveOverTheSameBandAsALargerOneGoes) {
    const PointCloud cloud = rows();
    std::vector<std::size_t> most = span(0, 80);
    most.erase(most.begin() + 10, most.begin() + 16);  // 74 of the band's 80 points
    const Curves curves{most, span(80, 140), span(0, 80)};
    EXPECT_EQ(drop_duplicate_curves(curves, cloud, DuplicateOptions()),
              (Curves{span(80, 140), span(0, 80)}));
}

TEST(DuplicateCurves, AStretchOfACurveThatRunsOnElsewhereStays) {
    const PointCloud cloud = rows();
    // the lower row alone, inside a curve that also holds the far row
    std::vector<std::size_t> along = span(0, 40), far = span(80, 140);
    std::vector<std::size_t> both = along;
    both.insert(both.end(), far.begin(), far.end());
    EXPECT_EQ(drop_duplicate_curves({along, both}, cloud, DuplicateOptions()),
              (Curves{along, both}));
    // half the band, inside the whole band: the whole band reaches far beyond it
    EXPECT_EQ(drop_duplicate_curves({span(0, 20), span(0, 80)}, cloud, DuplicateOptions()),
              (Curves{span(0, 20), span(0, 80)}));
    // fewer than three points, or a single curve, stay as they are
    EXPECT_EQ(drop_duplicate_curves({{0, 1}, span(0, 80)}, cloud, DuplicateOptions()),
              (Curves{{0, 1}, span(0, 80)}));
    EXPECT_EQ(drop_duplicate_curves({span(0, 80)}, cloud, DuplicateOptions()), Curves{span(0, 80)});
}

}  // namespace

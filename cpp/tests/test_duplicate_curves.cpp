// Tests of dropping curves that repeat a larger one: two curves over one band of points become
// one, while a stretch of a curve inside a larger curve that runs on elsewhere stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <random>
#include <vector>

#include "curves/duplicate_curves.h"
#include "geometry/euclidean_mst.h"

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

TEST(DuplicateCurves, ExactlyTheShareOfTheLargerCurveNearIsEnough) {
    // two far points, then a row of 18 a spacing apart: the row inside a curve of all twenty
    // has 18 of its 20 points near, 90 % exactly
    PointCloud cloud;
    cloud.push_back(Point(100, 0, 0, 0));
    cloud.push_back(Point(101, 0, 0, 1));
    for (int i = 0; i < 18; ++i) cloud.push_back(Point(i, 0, 0, cloud.size()));
    EXPECT_EQ(drop_duplicate_curves({span(0, 20), span(2, 20)}, cloud, DuplicateOptions()),
              Curves{span(0, 20)});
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

// The rule as it reads, over all pairs: each curve, by falling size, against every larger one kept
// before it, the larger one's points each tested for a point of the smaller within reach.
Curves all_pairs(Curves curves, const PointCloud& cloud, const DuplicateOptions& options) {
    std::vector<std::size_t> order(curves.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return curves[a].size() > curves[b].size();
    });
    auto distance = [&](std::size_t a, std::size_t b) {
        const double dx = cloud[a].x - cloud[b].x, dy = cloud[a].y - cloud[b].y,
                     dz = cloud[a].z - cloud[b].z;
        return dx * dx + dy * dy + dz * dz;
    };
    std::vector<char> dropped(curves.size(), 0);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const auto& small = curves[order[k]];
        if (small.size() < 3) continue;
        const double reach = options.near_spacings * middle_tree_edge(small, cloud);
        for (std::size_t j = 0; j < k && !dropped[order[k]]; ++j) {
            if (dropped[order[j]]) continue;
            const auto& large = curves[order[j]];
            std::vector<std::size_t> shared;
            std::set_intersection(small.begin(), small.end(), large.begin(), large.end(),
                                  std::back_inserter(shared));
            if (!(shared.size() >= options.shared_share * small.size())) continue;
            std::size_t near = 0;
            for (std::size_t q : large)
                near += std::any_of(small.begin(), small.end(), [&](std::size_t v) {
                    return v == q || distance(q, v) <= reach * reach;
                });
            if (near >= options.near_share * large.size()) dropped[order[k]] = 1;
        }
    }
    Curves kept;
    for (std::size_t i = 0; i < curves.size(); ++i)
        if (!dropped[i]) kept.push_back(curves[i]);
    return kept;
}

// Many overlapping curves over a few bands: the rule through its indices drops the same curves
// as over all pairs.
TEST(DuplicateCurves, SameAsOverAllPairs) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> jitter(-0.4, 0.4);
        PointCloud cloud;
        for (int band = 0; band < 4; ++band)
            for (int i = 0; i < 60; ++i)
                cloud.push_back(Point(i + jitter(rng), 3.0 * band + jitter(rng), 0, cloud.size()));
        Curves curves;
        std::uniform_int_distribution<std::size_t> start(0, cloud.size() - 1), length(2, 90);
        std::bernoulli_distribution keep(0.9);
        for (int c = 0; c < 40; ++c) {
            std::vector<std::size_t> curve;
            const std::size_t from = start(rng), count = length(rng);
            for (std::size_t p = from; p < std::min(cloud.size(), from + count); ++p)
                if (keep(rng)) curve.push_back(p);
            if (!curve.empty()) curves.push_back(curve);
        }
        const DuplicateOptions options;
        const Curves expected = all_pairs(curves, cloud, options);
        EXPECT_LT(expected.size(), curves.size()) << seed;  // the case is not vacuous
        EXPECT_EQ(drop_duplicate_curves(curves, cloud, options), expected) << seed;
    }
}

}  // namespace

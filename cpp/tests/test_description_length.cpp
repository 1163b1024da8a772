// Tests of the description length by which the cover rule weighs neighbouring cuts: the
// right curves describe a cloud shorter than curves that mix two curves or leave a curve as
// noise, and scaling the cloud leaves every comparison as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "curves/description_length.h"

namespace {

using Curves = std::vector<std::vector<std::size_t>>;

// Two parallel lines `apart` units apart, points spaced 1 along them with Gaussian jitter of
// 0.1 across, and uniform noise around them; the lines' points come first.
struct Scene {
    PointCloud cloud;
    std::vector<std::size_t> lower, upper, noise;
};

Scene parallel_lines(double apart, int per_line, int noise, double scale = 1.0) {
    Scene scene;
    std::mt19937 random(7);
    std::normal_distribution<double> jitter(0.0, 0.1);
    std::uniform_real_distribution<double> across(-10.0, 10.0 + apart), along(-5.0, per_line + 5.0);
    auto add = [&](double x, double y, std::vector<std::size_t>& into) {
        into.push_back(scene.cloud.size());
        scene.cloud.push_back(Point(scale * x, scale * y, 0.0, scene.cloud.size()));
    };
    for (int i = 0; i < per_line; ++i) add(i, jitter(random), scene.lower);
    for (int i = 0; i < per_line; ++i) add(i + 0.5, apart + jitter(random), scene.upper);
    for (int i = 0; i < noise; ++i) {
        const double x = along(random);
        add(x, across(random), scene.noise);
    }
    return scene;
}

std::vector<std::size_t> joined(std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

TEST(DescriptionLength, TheTrueCurvesDescribeTheCloudShortest) {
    const Scene s = parallel_lines(3.0, 100, 40);
    const double right = description_length({s.lower, s.upper}, s.cloud, DescriptionOptions());
    // both lines as one curve: the offsets across it are those between the lines
    EXPECT_LT(right, description_length({joined(s.lower, s.upper)}, s.cloud, DescriptionOptions()));
    // a line left as noise: its points cost their place in the whole box
    EXPECT_LT(right, description_length({s.lower}, s.cloud, DescriptionOptions()));
    EXPECT_LT(right, description_length({}, s.cloud, DescriptionOptions()));
    // noise taken onto a curve widens its offsets
    EXPECT_LT(right, description_length({joined(s.lower, s.noise), s.upper}, s.cloud,
                                        DescriptionOptions()));
    // a line in two halves costs one curve's price more
    const std::vector<std::size_t> first(s.lower.begin(), s.lower.begin() + 50),
        second(s.lower.begin() + 50, s.lower.end());
    EXPECT_LT(right, description_length({first, second, s.upper}, s.cloud, DescriptionOptions()));
}

TEST(DescriptionLength, ScalingTheCloudKeepsEveryComparison) {
    for (double scale : {1000.0, 0.001}) {
        const Scene a = parallel_lines(3.0, 100, 40);
        const Scene b = parallel_lines(3.0, 100, 40, scale);
        const Curves right{a.lower, a.upper}, mixed{joined(a.lower, a.upper)};
        const double before = description_length(mixed, a.cloud, DescriptionOptions()) -
                              description_length(right, a.cloud, DescriptionOptions());
        const double after = description_length(mixed, b.cloud, DescriptionOptions()) -
                             description_length(right, b.cloud, DescriptionOptions());
        EXPECT_NEAR(after, before, 1e-6 * std::fabs(before)) << "scale " << scale;
    }
}

TEST(DescriptionLength, CloudsWithoutExtentOrJitterStayFinite) {
    PointCloud same;
    for (std::size_t i = 0; i < 5; ++i) same.push_back(Point(1.0, 2.0, 3.0, i));
    EXPECT_EQ(description_length({{0, 1, 2, 3, 4}}, same, DescriptionOptions()), 0.0);

    // exactly collinear points: along an axis, no set of curves says more than another; along
    // a diagonal, there are no offsets at all, and one curve still beats noise
    PointCloud axis, diagonal;
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < 30; ++i) {
        const double x = static_cast<double>(i);
        axis.push_back(Point(x, 0.0, 0.0, i));
        diagonal.push_back(Point(x, 2.0 * x, 0.0, i));
        all.push_back(i);
    }
    EXPECT_EQ(description_length({all}, axis, DescriptionOptions()), 0.0);
    EXPECT_EQ(description_length({}, axis, DescriptionOptions()), 0.0);
    const double one = description_length({all}, diagonal, DescriptionOptions());
    EXPECT_TRUE(std::isfinite(one));
    EXPECT_LT(one, description_length({}, diagonal, DescriptionOptions()));
}

}  // namespace

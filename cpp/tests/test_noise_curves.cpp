// Tests of dropping the curves that chance made in noise: a true curve stays, curves of
// scattered noise points go, whatever the cloud's scale and in three dimensions too, and
// curves that share points at a crossing are weighed with the points they would hand to each
// other, and curves of noise that hold every noise point go together.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "curves/noise_curves.h"

namespace {

using Curves = std::vector<std::vector<std::size_t>>;

// A 2-D line of 200 points along y = 50 (jitter 0.1 across), a second line crossing it along
// x = 50 when asked, and 300 points of uniform noise over the 100 x 100 box, in that order.
struct Scene {
    PointCloud cloud;
    std::vector<std::size_t> line, cross, noise;
};

Scene scene(double scale, bool crossed) {
    Scene s;
    std::mt19937 random(5);
    std::normal_distribution<double> jitter(0.0, 0.1);
    std::uniform_real_distribution<double> box(0.0, 100.0);
    auto add = [&](double x, double y, std::vector<std::size_t>& into) {
        into.push_back(s.cloud.size());
        s.cloud.push_back(Point(scale * x, scale * y, 0.0, s.cloud.size()));
    };
    for (int i = 0; i < 200; ++i) add(i * 0.5, 50.0 + jitter(random), s.line);
    if (crossed) {
        for (int i = 0; i < 200; ++i) {
            if (i == 100) {
                s.cross.push_back(s.line[100]);  // the crossing point is on both
                continue;
            }
            add(50.0 + jitter(random), i * 0.5, s.cross);
        }
        std::sort(s.cross.begin(), s.cross.end());
    }
    for (int i = 0; i < 300; ++i) {
        const double x = box(random);
        add(x, box(random), s.noise);
    }
    return s;
}

// Curves of noise points: every third, from the given offset, as far as count.
std::vector<std::size_t> scattered(const Scene& s, std::size_t from, std::size_t count) {
    std::vector<std::size_t> out;
    for (std::size_t k = from; k < s.noise.size() && out.size() < count; k += 3)
        out.push_back(s.noise[k]);
    return out;
}

TEST(NoiseCurves, CurvesOfScatteredNoiseGoAndTheLineStays) {
    for (double scale : {1.0, 1000.0, 0.001}) {
        const Scene s = scene(scale, false);
        const Curves curves{scattered(s, 0, 40), s.line, scattered(s, 1, 60), scattered(s, 2, 30)};
        EXPECT_EQ(drop_noise_curves(curves, s.cloud, NoiseOptions(), DescriptionOptions()),
                  Curves{s.line})
            << "scale " << scale;
        // the line alone is kept, and so is nothing
        EXPECT_EQ(drop_noise_curves({s.line}, s.cloud, NoiseOptions(), DescriptionOptions()),
                  Curves{s.line});
        EXPECT_TRUE(drop_noise_curves({}, s.cloud, NoiseOptions(), DescriptionOptions()).empty());
    }
}

TEST(NoiseCurves, InThreeDimensionsABlobOfNoiseIsNoCurve) {
    // a 3-D line and uniform noise in a 100-unit cube; each noise point lies as near the line
    // through its six nearest neighbours as a curve's points do, but far from any path
    PointCloud cloud;
    std::mt19937 random(9);
    std::normal_distribution<double> jitter(0.0, 0.1);
    std::uniform_real_distribution<double> box(0.0, 100.0);
    std::vector<std::size_t> line, noise;
    for (int i = 0; i < 200; ++i) {
        line.push_back(cloud.size());
        cloud.push_back(Point(i * 0.5, 50.0 + jitter(random), 50.0 + jitter(random), cloud.size()));
    }
    for (int i = 0; i < 300; ++i) {
        noise.push_back(cloud.size());
        const double x = box(random), y = box(random);
        cloud.push_back(Point(x, y, box(random), cloud.size()));
    }
    EXPECT_EQ(drop_noise_curves({line, noise}, cloud, NoiseOptions(), DescriptionOptions()),
              Curves{line});
    // two blobs over the same points: dropping either alone hands its points to the other
    EXPECT_EQ(drop_noise_curves({noise, line, noise}, cloud, NoiseOptions(), DescriptionOptions()),
              Curves{line});
}

TEST(NoiseCurves, CrossingLinesStayInTheirOrder) {
    const Scene s = scene(1.0, true);
    const Curves curves{s.cross, scattered(s, 0, 50), s.line};
    EXPECT_EQ(drop_noise_curves(curves, s.cloud, NoiseOptions(), DescriptionOptions()),
              (Curves{s.cross, s.line}));
}

TEST(NoiseCurves, ShortCurvesAndCloudsAlongAnAxisAreLeftAsTheyAre) {
    const Scene s = scene(1.0, false);
    const Curves curves{{s.noise[0], s.noise[1]}, s.line};
    EXPECT_EQ(drop_noise_curves(curves, s.cloud, NoiseOptions(), DescriptionOptions()), curves);

    // along an axis every set of curves describes the cloud alike: nothing to weigh
    PointCloud axis;
    std::vector<std::size_t> first, second;
    for (std::size_t i = 0; i < 40; ++i) {
        axis.push_back(Point(static_cast<double>(i * i % 37), 0.0, 0.0, i));
        (i % 2 ? second : first).push_back(i);
    }
    EXPECT_EQ(drop_noise_curves({first, second}, axis, NoiseOptions(), DescriptionOptions()),
              (Curves{first, second}));
}

TEST(NoiseCurves, CurvesOfNoiseThatHoldAllTheNoiseGoTogether) {
    // Every noise point on one of 9 curves, the blocks of a 3 x 3 grid over the box: no point
    // is noise, so none of them alone could be weighed against the noise there is.
    const Scene s = scene(1.0, false);
    Curves curves{s.line};
    Curves blocks(9);
    for (std::size_t q : s.noise) {
        const Point& p = s.cloud[q];
        const auto row = std::min<std::size_t>(2, static_cast<std::size_t>(3.0 * p.y / 100.0));
        const auto column = std::min<std::size_t>(2, static_cast<std::size_t>(3.0 * p.x / 100.0));
        blocks[3 * row + column].push_back(q);
    }
    for (const auto& block : blocks) curves.push_back(block);
    EXPECT_EQ(drop_noise_curves(curves, s.cloud, NoiseOptions(), DescriptionOptions()),
              Curves{s.line});
    // The two lower rows as one curve, beside the three blocks of the top row: were each
    // member to leave the group when it falls short of the margin, the group would unravel
    // (one that leaves keeps its points from the noise, which makes noise dearer for the rest)
    // and all of them would stay; together they save more than the margin.
    Curves rows{s.line, {}};
    for (std::size_t b = 0; b < 6; ++b)
        rows[1].insert(rows[1].end(), blocks[b].begin(), blocks[b].end());
    std::sort(rows[1].begin(), rows[1].end());
    for (std::size_t b = 6; b < 9; ++b) rows.push_back(blocks[b]);
    EXPECT_EQ(drop_noise_curves(rows, s.cloud, NoiseOptions(), DescriptionOptions()),
              Curves{s.line});
}

}  // namespace

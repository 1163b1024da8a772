// Bad input given straight to the driver, as a C++ front end would: each case ends in a
// "[quorvel] ..." refusal that leaves the record as it was, or in a sound result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_capture.h"
#include "hclust/hclust.h"
#include "pipeline/quorvel.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf_value = std::numeric_limits<double>::infinity();
const std::size_t huge_count = std::numeric_limits<std::size_t>::max();

// Points 0, scale, 2 scale, ... on the x axis.
PointCloud line(std::size_t count, double scale = 1.0) {
    PointCloud cloud;
    for (std::size_t i = 0; i < count; ++i)
        cloud.push_back(Point(scale * static_cast<double>(i), 0.0, 0.0, i));
    return cloud;
}

PointCloud with_point(PointCloud cloud, std::size_t at, double x, double y, double z) {
    cloud[at] = Point(x, y, z);
    return cloud;
}

// Absolute lengths that find a straight line of unit spacing as one curve.
QuorvelParameters line_record() {
    QuorvelParameters p;
    p.r = 0.1;
    p.k = 5;
    p.n = 2;
    p.a = 0.1;
    p.s = 1.0;
    p.t = 0.5;
    p.tauto = false;
    p.linkage = SINGLE;
    p.m = 1;
    return p;
}

std::vector<std::size_t> all_of(std::size_t count) {
    std::vector<std::size_t> rows(count);
    for (std::size_t i = 0; i < count; ++i) rows[i] = i;
    return rows;
}

// Runs the driver; refusals come back as their message, results through `group`.
std::string run(const PointCloud& cloud, QuorvelParameters& p, Group& group) {
    try {
        group = quorvel(cloud, p, nullptr);
        return "";
    } catch (const std::invalid_argument& e) {
        return e.what();
    } catch (const fenv_error&) {
        return "fenv_error";
    }
}

}  // namespace

TEST(BadInput, NonFiniteOrOverflowingCoordinatesAreRefusedNamingThePoint) {
    const std::string finite = "[quorvel] coordinates must be finite numbers, but point ";
    const std::string within =
        "[quorvel] coordinates must lie within [-1e150, 1e150] so that squared distances stay "
        "finite, but point ";
    struct Case {
        const char* what;
        PointCloud cloud;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"NaN x", with_point(line(10), 3, nan_value, 0, 0),
         finite + "4 (counted from 1) is (nan, 0, 0)"},
        {"NaN z", with_point(line(10), 0, 0, 0, nan_value),
         finite + "1 (counted from 1) is (0, 0, nan)"},
        {"+inf y", with_point(line(10), 9, 9, inf_value, 0),
         finite + "10 (counted from 1) is (9, inf, 0)"},
        {"-inf x", with_point(line(10), 5, -inf_value, 0, 0),
         finite + "6 (counted from 1) is (-inf, 0, 0)"},
        {"1e300", line(10, 1e300), within + "2 (counted from 1) is (1e+300, 0, 0)"},
        {"-1e151 z", with_point(line(10), 2, 2, 0, -1e151),
         within + "3 (counted from 1) is (2, 0, -1e+151)"},
        {"DBL_MAX", with_point(line(3), 1, std::numeric_limits<double>::max(), 0, 0),
         within + "2 (counted from 1) is (1.79769e+308, 0, 0)"},
    };
    // Relative and absolute lengths alike, and before any stage: no kd-tree is built over
    // such points, no distance overflows.
    for (bool relative : {false, true}) {
        for (const Case& c : cases) {
            QuorvelParameters p = line_record();
            p.r_dnn = relative;
            const QuorvelParameters before = p;
            Group group;
            EXPECT_EQ(run(c.cloud, p, group), c.message) << c.what;
            EXPECT_EQ(p.r, before.r) << c.what;
            EXPECT_EQ(p.r_dnn, before.r_dnn) << c.what;
            EXPECT_TRUE(std::isnan(p.t_used)) << c.what;
        }
    }
}

TEST(BadInput, CoordinatesAtTheLimitGiveTheCurveOfAUnitCloud) {
    // Spacing 1e148 over 20 points reaches 1.9e149; lengths scaled alike.
    for (double scale : {1.0, 1e148, -1e148, 1e-100}) {
        QuorvelParameters p = line_record();
        p.r *= std::fabs(scale);
        p.s *= std::fabs(scale);
        Group group;
        ConsoleCapture console;  // the radius is "unusually large"
        EXPECT_EQ(run(line(20, scale), p, group), "") << scale;
        EXPECT_EQ(group, Group{all_of(20)}) << scale;
    }
    QuorvelParameters p = line_record();
    Group group;
    EXPECT_EQ(run(with_point(line(20), 0, -1e150, 0, 1e150), p, group), "");
}

TEST(BadInput, SpacingThatUnderflowsWhenSquaredIsRefusedAsSuch) {
    // A spacing of 1e-150 squares to a normal number: the curve of the unit cloud, with
    // absolute and with relative lengths. Below about 1.5e-154 the square is subnormal or 0,
    // and the refusal says so instead of finding other curves or blaming duplicates.
    for (bool relative : {false, true}) {
        for (double scale : {1e-150, 1e-152, -1e-152}) {
            QuorvelParameters p = line_record();
            if (relative) {
                p.r = 0.1;  // in dNN, which is the spacing here
                p.r_dnn = p.s_dnn = true;
            } else {
                p.r *= std::fabs(scale);
                p.s *= std::fabs(scale);
            }
            Group group;
            EXPECT_EQ(run(line(20, scale), p, group), "") << scale;
            EXPECT_EQ(group, Group{all_of(20)}) << scale;
        }
        for (double scale : {1e-155, 1e-160, 1e-170, 1e-300, 5e-324}) {
            QuorvelParameters p = line_record();
            p.r_dnn = p.s_dnn = relative;
            Group group;
            const std::string message = run(line(20, scale), p, group);
            EXPECT_EQ(
                message.rfind("[quorvel] the points lie too close together for double precision: "
                              "their spacing (dNN) is ",
                              0),
                0u)
                << scale << ": " << message;
            EXPECT_NE(message.find("whose square underflows below 1e-308"), std::string::npos)
                << message;
        }
    }
    // Points that coincide are no spacing: left to the rules on duplicates.
    QuorvelParameters p = line_record();
    p.r_dnn = true;
    Group group;
    EXPECT_EQ(run(line(20, 0.0), p, group),
              "[quorvel] dNN computed as zero. Remove duplicate points.");
}

TEST(BadInput, DegenerateCloudsAndLengthsGiveSoundResults) {
    struct Case {
        const char* what;
        PointCloud cloud;
        std::function<void(QuorvelParameters&)> change;
        Group expected;
    };
    const std::vector<Case> cases = {
        {"two points", line(2), [](QuorvelParameters&) {}, {}},
        {"two points, relative lengths",
         line(2),
         [](QuorvelParameters& p) { p.r_dnn = p.s_dnn = true; },
         {}},
        {"all points identical, absolute lengths", line(20, 0.0), [](QuorvelParameters&) {}, {}},
        {"k larger than the cloud",
         line(20),
         [](QuorvelParameters& p) { p.k = 1000; },
         {all_of(20)}},
        {"k and n at their largest",
         line(20),
         [](QuorvelParameters& p) { p.k = p.n = huge_count; },
         {all_of(20)}},
        // r * r underflows to 0: each point sees only itself and is not moved.
        {"tiny absolute r", line(20), [](QuorvelParameters& p) { p.r = 1e-300; }, {all_of(20)}},
        // Every point moves to the centroid: all duplicates, no triplet.
        {"r covering the cloud", line(20), [](QuorvelParameters& p) { p.r = 100; }, {}},
        {"infinite lengths",
         line(20),
         [](QuorvelParameters& p) {
             p.s = p.t = p.dmax = inf_value;
             p.is_dmax = true;
         },
         {all_of(20)}},
        {"largest m",
         line(20),
         [](QuorvelParameters& p) {
             p.m = huge_count;
             p.is_dmax = true;
         },
         {}},
        // Gap splitting leaves single points, fewer than m + 2.
        {"dmax 0",
         line(20),
         [](QuorvelParameters& p) {
             p.dmax = 0;
             p.is_dmax = true;
         },
         {}},
    };
    for (const Case& c : cases) {
        QuorvelParameters p = line_record();
        c.change(p);
        Group group;
        EXPECT_EQ(run(c.cloud, p, group), "") << c.what;
        EXPECT_EQ(group, c.expected) << c.what;
    }
}

TEST(BadInput, AnInfiniteRadiusWarnsAndCoversTheCloud) {
    QuorvelParameters p = line_record();
    p.r = inf_value;
    Group group{{7}};
    ConsoleCapture console;
    EXPECT_EQ(run(line(20), p, group), "");
    EXPECT_TRUE(group.empty());
    EXPECT_EQ(console.str(),
              "[quorvel] warning: radius is unusually large (inf)\n"
              "[quorvel] warning: radius is unusually large (inf)\n");
}

TEST(BadInput, NaNLengthsAreRefusedBeforeTheyReachAStage) {
    // A NaN scale used to reach the clustering core and end there as fenv_error (complete,
    // average) or as an arbitrary dendrogram (single). The rules and their messages are the
    // validation's (its own table); here the driver must stop with that message.
    struct Case {
        const char* what;
        std::function<void(QuorvelParameters&)> change;
    };
    const std::vector<Case> cases = {
        {"r", [](QuorvelParameters& p) { p.r = nan_value; }},
        {"relative r",
         [](QuorvelParameters& p) {
             p.r = nan_value;
             p.r_dnn = true;
         }},
        {"a", [](QuorvelParameters& p) { p.a = nan_value; }},
        {"s, single", [](QuorvelParameters& p) { p.s = nan_value; }},
        {"s, complete",
         [](QuorvelParameters& p) {
             p.s = nan_value;
             p.linkage = COMPLETE;
         }},
        {"t", [](QuorvelParameters& p) { p.t = nan_value; }},
        {"dmax",
         [](QuorvelParameters& p) {
             p.dmax = nan_value;
             p.is_dmax = true;
         }},
    };
    for (const Case& c : cases) {
        QuorvelParameters p = line_record();
        c.change(p);
        std::string rule;
        ASSERT_FALSE(validate_parameters(line(20), p, rule)) << c.what;
        Group group;
        EXPECT_EQ(run(line(20), p, group), rule) << c.what;
    }
}

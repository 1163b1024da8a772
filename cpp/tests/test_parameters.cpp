// Tests of the parameter record's initial values and of validation: rule order, messages,
// NaN refusals, and the large-radius warning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "console_capture.h"
#include "pipeline/parameters.h"

namespace {

// Feeds validate_parameters small variations of one known-good record and checks the verdict, the
// error text and what reaches the console. Each validation case starts from a fresh valid_record()
// and changes one or two fields, so the outcome can be traced to that change. The cloud needs just
// one point, enough to get past the empty-cloud rule that would otherwise hide the others. The
// cases share no state except the format flags of std::cout, which the warning test sets and
// clears again.
PointCloud one_point() {
    PointCloud cloud;
    cloud.push_back(Point(0.0, 0.0, 0.0));
    return cloud;
}

// Must pass every rule, or the cases built on it would fail for the wrong reason. tauto is off and
// is_dmax is on so that the conditional rules for t and dmax are active; a case switches them off
// itself.
QuorvelParameters valid_record() {
    QuorvelParameters p;
    p.r = 2.0;
    p.k = 19;
    p.n = 2;
    p.a = 0.8;
    p.s = 0.3;
    p.t = 0.5;
    p.tauto = false;
    p.dmax = 1.0;
    p.is_dmax = true;
    p.linkage = SINGLE;
    p.m = 5;
    p.verbosity = 0;
    return p;
}

// Builds linkage values that have no enumerator, such as 3, one past AVERAGE, and -1.
Linkage stored_linkage(std::int32_t raw) { return static_cast<Linkage>(raw); }

}  // namespace

TEST(Parameters, FreshRecordHasItsInitialOutputs) {
    static_assert(sizeof(Linkage) == 4, "Linkage is stored in 32 bits");
    const QuorvelParameters p;
    EXPECT_EQ(p.linkage, SINGLE);
    EXPECT_EQ(p.m, 5u);
    EXPECT_EQ(p.verbosity, 0);
    EXPECT_EQ(p.dnn, 0.0);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this field.
    EXPECT_TRUE(std::isnan(p.t_used));
    EXPECT_FALSE(p.tauto_used);
    EXPECT_EQ(p.removed_clusters, 0u);
    // The "linkage 3" case below counts as unknown only while AVERAGE, at 2, is the highest value.
    EXPECT_EQ(COMPLETE, 1);
    EXPECT_EQ(AVERAGE, 2);
}

TEST(Parameters, EachRuleRefusesWithItsMessage) {
    struct Case {
        const char* what;
        // std::function gives the lambdas one type, so those that capture nan and those that
        // capture nothing fit in the same table.
        std::function<void(QuorvelParameters&)> change;
        const char* message;  // nullptr: the record passes
    };
    // Ordered comparisons with NaN are false, so a rule written as "refuse if r <= 0" would let it
    // through; these cases demand a refusal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"r = 0", [](auto& p) { p.r = 0; }, "[quorvel] radius (-r) must be > 0"},
        {"r < 0", [](auto& p) { p.r = -1; }, "[quorvel] radius (-r) must be > 0"},
        {"k = 0", [](auto& p) { p.k = 0; }, "[quorvel] k (-k) must be >= 1"},
        {"n = 0", [](auto& p) { p.n = 0; }, "[quorvel] n (-n) must be >= 1"},
        {"k = n",
         [](auto& p) {
             // Equality is the boundary that still passes; 4 against 5 in the next case is
             // refused.
             p.k = 5;
             p.n = 5;
         },
         nullptr},
        {"k < n",
         [](auto& p) {
             p.k = 4;
             p.n = 5;
         },
         "[quorvel] n (-n) cannot be larger than k (-k)"},
        {"a = 0", [](auto& p) { p.a = 0; }, "[quorvel] cos(alpha) (-a) must be in (0, 1)"},
        {"a = 1", [](auto& p) { p.a = 1; }, "[quorvel] cos(alpha) (-a) must be in (0, 1)"},
        {"a = 0.999", [](auto& p) { p.a = 0.999; }, nullptr},
        {"s = 0", [](auto& p) { p.s = 0; }, "[quorvel] scale (-s) must be > 0"},
        {"t < 0 explicit", [](auto& p) { p.t = -1; },
         "[quorvel] explicit cluster distance (-t) must be >= 0"},
        {"t < 0 automatic",
         [](auto& p) {
             // The same -1 is refused in the case above; with tauto on, t is not judged.
             p.t = -1;
             p.tauto = true;
         },
         nullptr},
        {"dmax < 0 enabled", [](auto& p) { p.dmax = -1; },
         "[quorvel] dmax (-dmax) must be >= 0 when enabled"},
        {"dmax < 0 disabled",
         [](auto& p) {
             p.dmax = -1;
             p.is_dmax = false;
         },
         nullptr},
        {"linkage 3", [](auto& p) { p.linkage = stored_linkage(3); },
         "[quorvel] unknown linkage method (-link)"},
        {"linkage -1", [](auto& p) { p.linkage = stored_linkage(-1); },
         "[quorvel] unknown linkage method (-link)"},
        {"linkage AVERAGE", [](auto& p) { p.linkage = AVERAGE; }, nullptr},
        {"m = 0", [](auto& p) { p.m = 0; }, "[quorvel] minimum cluster size (-m) must be >= 1"},
        {"verbosity < 0", [](auto& p) { p.verbosity = -1; },
         "[quorvel] verbosity level (-v / -vv) cannot be negative"},
        {"first broken rule wins",
         [](auto& p) {
             // Both values break a rule, so getting the radius message shows that r is judged
             // before k.
             p.r = 0;
             p.k = 0;
         },
         "[quorvel] radius (-r) must be > 0"},
        {"NaN r", [nan](auto& p) { p.r = nan; }, "[quorvel] radius (-r) must be > 0"},
        {"NaN a", [nan](auto& p) { p.a = nan; }, "[quorvel] cos(alpha) (-a) must be in (0, 1)"},
        {"NaN s", [nan](auto& p) { p.s = nan; }, "[quorvel] scale (-s) must be > 0"},
        {"NaN t explicit", [nan](auto& p) { p.t = nan; },
         "[quorvel] explicit cluster distance (-t) must be >= 0"},
        {"NaN t automatic",
         [nan](auto& p) {
             p.t = nan;
             p.tauto = true;
         },
         nullptr},
        {"NaN dmax enabled", [nan](auto& p) { p.dmax = nan; },
         "[quorvel] dmax (-dmax) must be >= 0 when enabled"},
        {"NaN dmax disabled",
         [nan](auto& p) {
             p.dmax = nan;
             p.is_dmax = false;
         },
         nullptr},
    };
    const PointCloud cloud = one_point();
    for (const Case& c : cases) {
        QuorvelParameters p = valid_record();
        c.change(p);
        // The stale text proves that a passing validation clears err, not merely leaves it
        // untouched.
        std::string err = "left over";
        const bool ok = validate_parameters(cloud, p, err);
        if (c.message) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(err, c.message) << c.what;
        } else {
            EXPECT_TRUE(ok) << c.what;
            EXPECT_EQ(err, "") << c.what;
        }
    }
}

TEST(Parameters, EmptyCloudIsRefusedBeforeAnyOtherRule) {
    QuorvelParameters p = valid_record();
    // Either of these two values would be refused by itself, so the empty-cloud message shows
    // which check comes first.
    p.r = -1;
    p.k = 0;
    std::string err;
    EXPECT_FALSE(validate_parameters(PointCloud(), p, err));
    EXPECT_EQ(err, "[quorvel] input point cloud is empty");
}

TEST(Parameters, LargeRadiusWarnsInDefaultStreamFormat) {
    struct Case {
        double r;
        const char* printed;  // nullptr: no warning
    };
    // The limit itself, 1000000, stays silent while half a unit more warns. Default formatting
    // keeps six significant digits, so 1000000.5 prints as 1e+06.
    const std::vector<Case> cases = {
        {1000000.0, nullptr},
        {2500000.0, "[quorvel] warning: radius is unusually large (2.5e+06)\n"},
        {1000000.5, "[quorvel] warning: radius is unusually large (1e+06)\n"},
    };
    for (const Case& c : cases) {
        QuorvelParameters p = valid_record();
        p.r = c.r;
        std::string err;
        // A new capture for each case keeps one case's warning out of the next comparison.
        ConsoleCapture console;
        // Flags someone else left on the console must not change the warning.
        std::cout << std::fixed;
        EXPECT_TRUE(validate_parameters(one_point(), p, err));
        // std::cout outlives the test, so a leftover std::fixed would change how later code prints
        // floating-point numbers.
        std::cout.unsetf(std::ios_base::floatfield);
        // A null pointer cannot be compared with a string, so "no warning" becomes empty text.
        EXPECT_EQ(console.str(), c.printed ? c.printed : "") << c.r;
    }
}

TEST(Parameters, RefusedRecordPrintsNoWarning) {
    QuorvelParameters p = valid_record();
    // Large enough to warn in a valid record, as 2.5e6 does above; m = 0 then causes the refusal,
    // so silence shows that the warning waits until the rules have passed.
    p.r = 5e6;
    p.m = 0;
    std::string err;
    ConsoleCapture console;
    EXPECT_FALSE(validate_parameters(one_point(), p, err));
    EXPECT_EQ(console.str(), "");
}

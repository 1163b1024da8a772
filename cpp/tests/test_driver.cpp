// Tests of the pipeline driver: when dNN is computed and how lengths are scaled, what the
// record holds after success and failure, the debug files, and the sizes given to cleanup
// and gap splitting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_capture.h"
#include "pipeline/quorvel.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;

// Points on the x axis, in the given order.
PointCloud line_cloud(const std::vector<double>& xs) {
    PointCloud cloud;
    // The fourth argument numbers the points in input order, which is what the groups returned by
    // quorvel are compared against.
    for (std::size_t i = 0; i < xs.size(); ++i) cloud.push_back(Point(xs[i], 0.0, 0.0, i));
    return cloud;
}

// Absolute lengths throughout; every triplet of a straight line joins one cluster.
QuorvelParameters absolute_record() {
    // The relative flags, is_dmax and verbosity are not set here and keep their defaults, so a
    // test that needs one of them switches it on itself.
    QuorvelParameters p;
    p.r = 0.1;
    p.k = 3;
    p.n = 1;
    p.a = 0.1;
    p.s = 1.0;
    p.t = 1.0;
    p.tauto = false;
    p.linkage = SINGLE;
    p.m = 1;
    return p;
}

// Compares field by field, with two NaNs counting as equal because t_used is NaN when nothing was
// clustered. A field added to QuorvelParameters must be added here too, or a change to it on
// failure goes unnoticed.
bool same_record(const QuorvelParameters& a, const QuorvelParameters& b) {
    auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return same(a.r, b.r) && a.r_dnn == b.r_dnn && a.k == b.k && a.n == b.n && same(a.a, b.a) &&
           same(a.s, b.s) && a.s_dnn == b.s_dnn && same(a.t, b.t) && a.tauto == b.tauto &&
           same(a.dmax, b.dmax) && a.dmax_dnn == b.dmax_dnn && a.is_dmax == b.is_dmax &&
           a.linkage == b.linkage && a.m == b.m && a.verbosity == b.verbosity &&
           same(a.dnn, b.dnn) && same(a.t_used, b.t_used) && a.tauto_used == b.tauto_used &&
           a.removed_clusters == b.removed_clusters;
}

// Takes params by value, so the caller's record is not altered. The whole message is compared, and
// an exception of another type leaves this function and fails the test.
void expect_refused(const PointCloud& cloud, QuorvelParameters params, const std::string& message) {
    const QuorvelParameters before = params;
    try {
        quorvel(cloud, params, nullptr);
        // Reached only if quorvel returns. ADD_FAILURE does not throw, so the record is still
        // compared below.
        ADD_FAILURE() << "expected: " << message;
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_TRUE(same_record(params, before)) << "the record changed on failure";
}

TEST(Driver, RefusalsLeaveTheRecordUntouched) {
    QuorvelParameters relative_r = absolute_record();
    relative_r.r_dnn = true;
    expect_refused(line_cloud({0.0}), relative_r,
                   "[quorvel] at least two points are required to compute dNN");

    // Coincident points have a nearest-neighbour distance of 0, and scaling by it would turn every
    // relative length into 0.
    QuorvelParameters relative_s = absolute_record();
    relative_s.s_dnn = true;
    expect_refused(line_cloud({3.0, 3.0, 3.0}), relative_s,
                   "[quorvel] dNN computed as zero. Remove duplicate points.");

    // A relative dmax asks for dNN only while gap splitting is on, so both flags are needed to
    // reach the refusal.
    QuorvelParameters gapped = absolute_record();
    gapped.is_dmax = true;
    gapped.dmax_dnn = true;
    expect_refused(line_cloud({1.0}), gapped,
                   "[quorvel] at least two points are required to compute dNN");

    // Positive before scaling, 0 after: only the second validation catches it.
    QuorvelParameters tiny = absolute_record();
    // This is the smallest positive double. With dNN = 0.5 the product lies halfway between 0 and
    // that value, and rounding to even gives 0.
    tiny.r = 5e-324;
    tiny.r_dnn = true;
    expect_refused(line_cloud({0.0, 0.5, 1.0, 1.5}), tiny, "[quorvel] radius (-r) must be > 0");

    QuorvelParameters bad = absolute_record();
    bad.k = 0;
    expect_refused(line_cloud({0.0, 1.0}), bad, "[quorvel] k (-k) must be >= 1");
    expect_refused(PointCloud(), absolute_record(), "[quorvel] input point cloud is empty");
}

TEST(Driver, OnePointWithAbsoluteLengthsIsNoError) {
    QuorvelParameters p = absolute_record();
    // The 42 is a marker: with no merges there are no heights, and the caller's vector must come
    // back as it was.
    std::vector<double> cdist{42.0};
    EXPECT_TRUE(quorvel(line_cloud({0.0}), p, &cdist).empty());
    EXPECT_TRUE(std::isnan(p.t_used));  // no triplets, so no cut distance
    EXPECT_EQ(cdist, std::vector<double>{42.0});
}

TEST(Driver, RelativeLengthsAreScaledByDnnAndReportedAbsolute) {
    // Nearest-neighbour distances 2, 2, 2, 3, 3: dNN = 2.
    const PointCloud cloud = line_cloud({0.0, 2.0, 4.0, 7.0, 10.0});
    QuorvelParameters p = absolute_record();
    p.r = 0.5;
    p.r_dnn = true;
    p.s = 3.0;
    p.s_dnn = true;
    p.dmax = 4.0;
    p.dmax_dnn = true;
    p.is_dmax = true;
    quorvel(cloud, p, nullptr);
    // The mean of the five distances would be 12 / 5 = 2.4, so an exact 2 tells the two apart. The
    // lengths follow as 0.5 * 2 = 1, 3 * 2 = 6 and 4 * 2 = 8.
    EXPECT_EQ(p.dnn, 2.0);
    EXPECT_EQ(p.r, 1.0);
    EXPECT_EQ(p.s, 6.0);
    EXPECT_EQ(p.dmax, 8.0);
    // The flags are cleared along with the scaling; otherwise a record passed in again would have
    // its lengths multiplied twice.
    EXPECT_FALSE(p.r_dnn || p.s_dnn || p.dmax_dnn);
    EXPECT_TRUE(p.is_dmax);
}

TEST(Driver, RelativeDmaxWithoutGapSplittingNeedsNoDnn) {
    QuorvelParameters p = absolute_record();
    p.dmax = 4.0;
    p.dmax_dnn = true;
    p.is_dmax = false;
    quorvel(line_cloud({0.0, 2.0, 4.0, 7.0}), p, nullptr);
    EXPECT_EQ(p.dnn, 0.0);
    // The number stays unscaled although its flag is cleared, so after such a run dmax must not be
    // read as an absolute length.
    EXPECT_EQ(p.dmax, 4.0);
    EXPECT_FALSE(p.dmax_dnn);
}

TEST(Driver, ReportsTheCutAndTheHeights) {
    const PointCloud cloud = line_cloud({0.0, 1.0, 2.0, 3.0, 4.0});
    for (bool tauto : {false, true}) {
        QuorvelParameters p = absolute_record();
        p.tauto = tauto;
        p.t = 0.5;
        std::vector<double> cdist;
        const Group result = quorvel(cloud, p, &cdist);
        EXPECT_EQ(p.tauto_used, tauto);
        EXPECT_EQ(cdist.size(), 2u);  // three triplets, two merges
        // Only a fixed cut is known in advance. With tauto the test checks the flag, the number of
        // heights and the resulting group.
        if (!tauto) EXPECT_EQ(p.t_used, 0.5);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0], (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    }
}

TEST(Driver, MinimumSizeCountsTriplets) {
    // Two triplets, (0 1 2) and (1 2 3), that cover four points.
    const PointCloud cloud = line_cloud({0.0, 1.0, 2.0, 3.0});
    QuorvelParameters keep = absolute_record();
    // The cluster holds exactly two triplets, so this also shows that the minimum is inclusive.
    keep.m = 2;
    const Group kept = quorvel(cloud, keep, nullptr);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(keep.removed_clusters, 0u);

    QuorvelParameters drop = absolute_record();
    // Four points would satisfy a minimum of 3 but two triplets do not, which proves that triplets
    // are counted.
    drop.m = 3;
    EXPECT_TRUE(quorvel(cloud, drop, nullptr).empty());
    EXPECT_EQ(drop.removed_clusters, 1u);
}

TEST(Driver, GapSplittingKeepsPiecesOfAtLeastMPlusTwoPoints) {
    // One cluster of four triplets; across the gap it falls into two pieces of four points.
    const PointCloud cloud = line_cloud({0.0, 1.0, 2.0, 3.0, 10.0, 11.0, 12.0, 13.0});
    QuorvelParameters p = absolute_record();
    p.is_dmax = true;
    p.dmax = 5.0;
    // A run of m triplets covers m + 2 points, so m = 2 asks for pieces of at least 4 points, just
    // what each side of the gap has.
    p.m = 2;
    const Group pieces = quorvel(cloud, p, nullptr);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), 4u);
    EXPECT_EQ(pieces[1].size(), 4u);
    EXPECT_EQ(pieces[0][0], 0u);
    EXPECT_EQ(pieces[1][0], 4u);

    // Starts from a fresh record because quorvel writes its results into the one it is given.
    p = absolute_record();
    p.is_dmax = true;
    p.dmax = 5.0;
    p.m = 3;  // pieces need 5 points now
    // Four triplets pass the cleanup at m = 3, so the loss comes from the splitting: each piece
    // has 4 points against the 5 required.
    EXPECT_TRUE(quorvel(cloud, p, nullptr).empty());
}

class DriverInTempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/quorvel-driver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The working directory belongs to the whole process. It is remembered so that TearDown
        // can restore it for tests that run later.
        char old[4096];
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        old_ = old;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        // rmdir removes only empty directories, so the files go first. Results are ignored, since
        // a test may have written no files or removed the directory itself.
        std::remove((dir_ + "/debug_smoothed.csv").c_str());
        std::remove((dir_ + "/debug_smoothed.gnuplot").c_str());
        rmdir(dir_.c_str());
        EXPECT_EQ(chdir(old_.c_str()), 0);
    }
    std::string dir_;
    std::string old_;
};

TEST_F(DriverInTempDir, VerbosityTwoWritesBothDebugFiles) {
    const PointCloud cloud = line_cloud({0.0, 1.0, 2.0, 3.0, 4.0});
    // The quiet run supplies the expected groups and also shows that the default verbosity creates
    // no file.
    QuorvelParameters quiet = absolute_record();
    const Group expected = quorvel(cloud, quiet, nullptr);
    EXPECT_FALSE(std::ifstream("debug_smoothed.csv").good());

    QuorvelParameters loud = absolute_record();
    loud.verbosity = 2;
    EXPECT_EQ(quorvel(cloud, loud, nullptr), expected);
    std::ifstream csv("debug_smoothed.csv");
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(header, "# x,y,z");
    EXPECT_TRUE(std::ifstream("debug_smoothed.gnuplot").good());
}

TEST_F(DriverInTempDir, UnwritableDebugFilesAreReportedAndTheRunGoesOn) {
    // A working directory that no longer exists: no file can be created there, even by root.
    ASSERT_EQ(rmdir(dir_.c_str()), 0);
    const PointCloud cloud = line_cloud({0.0, 1.0, 2.0, 3.0, 4.0});
    QuorvelParameters quiet = absolute_record();
    const Group expected = quorvel(cloud, quiet, nullptr);

    QuorvelParameters loud = absolute_record();
    loud.verbosity = 2;
    // Capturing starts after the quiet run, so the text comes from the loud run alone.
    ConsoleCapture console;
    EXPECT_EQ(quorvel(cloud, loud, nullptr), expected);
    const std::string text = console.str();
    EXPECT_NE(text.find("[Error] can't write debug_smoothed.csv\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Error] can't write debug_smoothed.gnuplot\n"), std::string::npos) << text;
    // Fixes the order of the two reports: the csv failure does not keep the gnuplot file from
    // being tried next.
    EXPECT_LT(text.find("debug_smoothed.csv\n"), text.find("debug_smoothed.gnuplot\n"));
}

}  // namespace

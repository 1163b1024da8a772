// Exact duplicates merged for the front ends' work: the places of a cloud and the rows they
// stand for, and runs and re-cuts on clouds with many repeated rows, which give every copy
// the curves of its point and the curves the cloud without its repeats gets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/csv_reader.h"
#include "cloud/distinct_points.h"
#include "pipeline/curve_run.h"

namespace {

using Curves = std::vector<std::vector<std::size_t>>;

PointCloud cloud_of(const std::vector<std::array<double, 3>>& rows) {
    PointCloud cloud;
    for (std::size_t i = 0; i < rows.size(); ++i)
        cloud.emplace_back(rows[i][0], rows[i][1], rows[i][2], 100 + i);
    return cloud;
}

PointCloud sample(const char* name) {
    PointCloud cloud;
    load_csv_file((std::string(QUORVEL_SOURCE_DIR) + "/inst/extdata/" + name).c_str(), cloud, ',',
                  1);
    return cloud;
}

// The sample cloud and after it copies of its rows, as many as a fifth of them, some rows
// repeated several times; of[i] is the row of the sample that row i repeats.
struct Repeated {
    PointCloud cloud;
    std::vector<std::size_t> of;
};

Repeated with_repeats(const PointCloud& cloud, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<std::size_t> row(0, cloud.size() - 1);
    Repeated r;
    r.cloud = cloud;
    for (std::size_t i = 0; i < cloud.size(); ++i) r.of.push_back(i);
    for (std::size_t c = 0; c < cloud.size() / 5; ++c) {
        const std::size_t j = c % 4 == 0 ? 7 : row(rng);
        r.cloud.push_back(cloud[j]);
        r.of.push_back(j);
    }
    for (std::size_t i = 0; i < r.cloud.size(); ++i) r.cloud[i].index = i;
    return r;
}

// The curves of each row, as numbers of curves.
std::vector<std::vector<std::size_t>> curves_of_rows(const Curves& curves, std::size_t rows) {
    std::vector<std::vector<std::size_t>> out(rows);
    for (std::size_t c = 0; c < curves.size(); ++c)
        for (std::size_t p : curves[c]) out[p].push_back(c);
    return out;
}

}  // namespace

TEST(DistinctPoints, RowsAtOnePlaceBecomeOnePoint) {
    const double nan = std::nan("");
    const PointCloud cloud = cloud_of({{0, 0, 0},
                                       {1, 0, 0},
                                       {0, 0, 0},
                                       {-0.0, 0, 0},
                                       {nan, 0, 0},
                                       {nan, 0, 0},
                                       {1, 0, 0},
                                       {1, 0, 1e-300}});
    PointCloud flagged = cloud;
    flagged.set2d(true);
    flagged.setOrdered(true);
    const DistinctCloud d = distinct_points(flagged);
    EXPECT_EQ(d.first, (std::vector<std::size_t>{0, 1, 4, 5, 7}));
    EXPECT_EQ(d.place, (std::vector<std::size_t>{0, 1, 0, 0, 2, 3, 1, 4}));
    ASSERT_EQ(d.cloud.size(), 5u);
    for (std::size_t k = 0; k < d.first.size(); ++k)
        EXPECT_EQ(d.cloud[k].index, 100 + d.first[k]);  // the first row's index field
    EXPECT_EQ(d.cloud[4].z, 1e-300);
    EXPECT_TRUE(d.cloud.is2d());
    EXPECT_TRUE(d.cloud.isOrdered());

    EXPECT_EQ(rows_of({{1, 0}, {2}, {}}, d), (Curves{{0, 1, 2, 3, 6}, {4}, {}}));

    const DistinctCloud none = distinct_points(PointCloud());
    EXPECT_TRUE(none.cloud.empty());
    EXPECT_TRUE(none.place.empty());
}

TEST(DistinctPoints, RepeatedRowsTakeTheCurvesOfTheirPoint) {
    for (const char* name : {"crossing-lines.csv", "helices.csv"}) {
        const PointCloud cloud = sample(name);
        const Repeated repeated = with_repeats(cloud, 7);
        const CurveRun plain =
            find_curves(cloud, front_end_parameters(), CutRule::cover, Thinning{});
        ASSERT_FALSE(plain.curves.empty()) << name;
        // the zero distances of the copies made this "dNN computed as zero"
        const CurveRun run =
            find_curves(repeated.cloud, front_end_parameters(), CutRule::cover, Thinning{});
        EXPECT_EQ(run.distinct, cloud.size()) << name;
        EXPECT_EQ(plain.distinct, cloud.size()) << name;
        ASSERT_EQ(run.curves.size(), plain.curves.size()) << name;
        const auto want = curves_of_rows(plain.curves, cloud.size());
        const auto got = curves_of_rows(run.curves, repeated.cloud.size());
        for (std::size_t i = 0; i < repeated.cloud.size(); ++i)
            ASSERT_EQ(got[i], want[repeated.of[i]]) << name << ", row " << i;
        EXPECT_EQ(run.dendrogram.height, plain.dendrogram.height) << name;
        for (const auto& t : run.dendrogram.triplets)
            for (std::size_t p : t) ASSERT_LT(p, repeated.cloud.size());

        // re-cuts of the kept dendrogram over the rows match a fresh run's
        for (CutRule rule : {CutRule::cover, CutRule::jump}) {
            QuorvelParameters params = front_end_parameters();
            params.dnn = run.used.dnn;
            const Curves again = cut_run(repeated.cloud, run.dendrogram, 0.0, rule, params);
            const CurveRun fresh = find_curves(repeated.cloud, front_end_parameters(), rule,
                                               Thinning{false, 0.0, true});
            EXPECT_EQ(again, fresh.curves) << name << ", rule " << cut_rule_name(rule);
        }
        EXPECT_EQ(thick_curves(repeated.cloud, run.dendrogram),
                  thick_curves(cloud, plain.dendrogram))
            << name;
    }
}

TEST(DistinctPoints, OnePlaceHasNoSpacing) {
    const PointCloud cloud = cloud_of(std::vector<std::array<double, 3>>(10, {1, 2, 3}));
    try {
        find_curves(cloud, front_end_parameters(), CutRule::cover, Thinning{});
        FAIL() << "no refusal";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "[quorvel] all 10 points lie at one place: there is no spacing to compute dNN "
                     "from");
    }
    // a refusal that names a point names its row, not its place
    PointCloud far = cloud;
    far.push_back(Point(1e300, 0, 0, 10));
    try {
        find_curves(far, front_end_parameters(), CutRule::cover, Thinning{});
        FAIL() << "no refusal";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("point 11 (counted from 1)"), std::string::npos)
            << e.what();
    }
    // absolute lengths need no spacing: one point, no curve
    QuorvelParameters absolute = front_end_parameters();
    absolute.r_dnn = absolute.s_dnn = false;
    absolute.r = absolute.s = 1.0;
    const CurveRun run = find_curves(cloud, absolute, CutRule::cover, Thinning{});
    EXPECT_TRUE(run.curves.empty());
    EXPECT_EQ(run.distinct, 1u);
}

// The driver gives bit-identical results for the same input: run after run in one process,
// from a copy of the cloud, and whatever number of OpenMP threads it may use; so does the
// front ends' run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include <cmath>
#include <random>

#include "cloud/csv_reader.h"
#include "pipeline/curve_run.h"
#include "pipeline/quorvel.h"

namespace {

// Runs the whole driver repeatedly on sample clouds and compares clusters, cdist and the
// parameters as they stand after the call. Each run starts from fresh defaults, so nothing carries
// over from the one before. Doubles are compared as bit patterns, which turns the smallest
// difference in rounding into a failure.
struct PipelineRun {
    std::vector<std::vector<std::size_t>> clusters;
    std::vector<double> cdist;
    QuorvelParameters used;
};

// The defaults of the front ends: relative lengths and the automatic cut.
QuorvelParameters defaults(Linkage linkage) {
    QuorvelParameters p;
    p.r = 2.0;
    p.r_dnn = true;
    p.k = 19;
    p.n = 2;
    p.a = 0.03;
    p.s = 0.3;
    p.s_dnn = true;
    p.tauto = true;
    p.dmax = 3.0;
    p.dmax_dnn = true;
    p.is_dmax = true;
    p.linkage = linkage;
    p.m = 5;
    return p;
}

PipelineRun run(const PointCloud& cloud, Linkage linkage) {
    PipelineRun r;
    r.used = defaults(linkage);
    r.clusters = quorvel(cloud, r.used, &r.cdist);
    return r;
}

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::vector<std::uint64_t> bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> b;
    for (double v : values) b.push_back(bits(v));
    return b;
}

void expect_identical(const PipelineRun& a, const PipelineRun& b, const std::string& what) {
    EXPECT_EQ(a.clusters, b.clusters) << what;
    EXPECT_EQ(bits(a.cdist), bits(b.cdist)) << what;
    // Collecting these fields in vectors sends them through the same bitwise comparison as cdist.
    const std::vector<double> used_a = {a.used.r, a.used.s, a.used.dmax, a.used.dnn, a.used.t_used};
    const std::vector<double> used_b = {b.used.r, b.used.s, b.used.dmax, b.used.dnn, b.used.t_used};
    EXPECT_EQ(bits(used_a), bits(used_b)) << what;
    EXPECT_EQ(a.used.removed_clusters, b.used.removed_clusters) << what;
}

PointCloud sample(const char* name) {
    PointCloud cloud;
    load_csv_file((std::string(QUORVEL_SOURCE_DIR) + "/inst/extdata/" + name).c_str(), cloud, ',',
                  1);
    return cloud;
}

}  // namespace

TEST(Reproducible, SameInputSameBits) {
    for (const char* name : {"crossing-lines.csv", "helices.csv"}) {
        const PointCloud cloud = sample(name);
        // Without this check a cloud that loaded empty could make the comparisons below pass on
        // nothing.
        ASSERT_GT(cloud.size(), 300u) << name;
        for (Linkage linkage : {SINGLE, COMPLETE, AVERAGE}) {
            const std::string what = std::string(name) + ", linkage " + std::to_string(linkage);
            const PipelineRun first = run(cloud, linkage);
            ASSERT_FALSE(first.clusters.empty()) << what;
            expect_identical(first, run(cloud, linkage), what + ", second run");
            // The copy keeps its points at other addresses, so a result that depended on memory
            // order could show up here.
            const PointCloud copy = cloud;
            expect_identical(first, run(copy, linkage), what + ", copied cloud");
        }
    }
}

TEST(Reproducible, ThreadCountDoesNotChangeTheResult) {
#ifndef _OPENMP
    GTEST_SKIP() << "built without OpenMP";
#else
    const PointCloud cloud = sample("helices.csv");
    // The setting outlasts the test, so it is saved here and put back after the loops. The checks
    // in between use EXPECT, which does not return early, so a mismatch still reaches the restore.
    const int threads = omp_get_max_threads();
    for (Linkage linkage : {SINGLE, COMPLETE, AVERAGE}) {
        omp_set_num_threads(1);
        // The run on one thread is the yardstick for 2, 3 and 4 threads.
        const PipelineRun one = run(cloud, linkage);
        for (int n : {2, 3, 4}) {
            omp_set_num_threads(n);
            expect_identical(
                one, run(cloud, linkage),
                "linkage " + std::to_string(linkage) + ", " + std::to_string(n) + " threads");
        }
    }
    omp_set_num_threads(threads);
#endif
}

// Tracks leaving a vertex in noise, enough points for every stage to share out its work, and a
// strip that the front ends' run thins: the merge table, the heights and the curves of one
// thread.
TEST(Reproducible, FrontEndRunIsTheSameOnAnyNumberOfThreads) {
#ifndef _OPENMP
    GTEST_SKIP() << "built without OpenMP";
#else
    std::mt19937 rng(3);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PointCloud tracks;
    for (int t = 0; t < 40; ++t) {
        double d[3] = {normal(rng), normal(rng), normal(rng)};
        const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 100; ++i) {
            const double s = 100 * unit(rng);
            tracks.push_back(Point(s * d[0] / n + 0.2 * normal(rng),
                                   s * d[1] / n + 0.2 * normal(rng),
                                   s * d[2] / n + 0.2 * normal(rng), tracks.size()));
        }
    }
    for (int i = 0; i < 1000; ++i)
        tracks.push_back(Point(200 * unit(rng) - 100, 200 * unit(rng) - 100, 200 * unit(rng) - 100,
                               tracks.size()));
    PointCloud strip;
    for (int i = 0; i < 3000; ++i) {
        const double s = 300 * unit(rng);
        strip.push_back(Point(s + 0.5 * normal(rng), 0.3 * s + 0.5 * normal(rng), 0.0, i));
    }
    strip.set2d(true);
    const int threads = omp_get_max_threads();
    for (const PointCloud* cloud : {&tracks, &strip}) {
        auto once = [&](int n) {
            omp_set_num_threads(n);
            return find_curves(*cloud, front_end_parameters(), CutRule::cover, Thinning{});
        };
        const CurveRun one = once(1);
        ASSERT_FALSE(one.curves.empty());
        for (int n : {2, 4}) {
            const CurveRun several = once(n);
            const std::string what =
                std::to_string(cloud->size()) + " points, " + std::to_string(n) + " threads";
            EXPECT_EQ(several.dendrogram.merge, one.dendrogram.merge) << what;
            EXPECT_EQ(bits(several.dendrogram.height), bits(one.dendrogram.height)) << what;
            EXPECT_EQ(several.dendrogram.triplets, one.dendrogram.triplets) << what;
            EXPECT_EQ(several.thin_radius, one.thin_radius) << what;
            EXPECT_EQ(several.curves, one.curves) << what;
        }
        if (cloud == &strip) EXPECT_GT(one.thin_radius, 0.0);
    }
    omp_set_num_threads(threads);
#endif
}

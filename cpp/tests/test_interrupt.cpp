// Interrupts of long clusterings through the standalone host: every long loop checks, a
// request from another thread stops the call promptly, nothing is reported, and the next
// call runs normally. Freed memory on the way out is checked by the sanitizer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "curves/cover_cut.h"
#include "hclust/condensed_matrix.h"
#include "hclust/hclust.h"
#include "hclust/triplet_stage/triplet_clustering.h"
#include "hclust/triplet_stage/triplet_single_linkage.h"
#include "host_std.h"
#include "omp_threads.h"
#include "pipeline/curve_run.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;
using Clock = std::chrono::steady_clock;

std::vector<triplet> random_triplets(std::size_t count) {
    std::mt19937_64 rng(count);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<triplet> ts(count);
    for (triplet& t : ts) {
        t.centroid = Point(normal(rng), normal(rng), normal(rng));
        const Point u(normal(rng), normal(rng), normal(rng));
        t.axis = u / u.norm();
    }
    return ts;
}

struct StageRun {
    Group clusters{{9}};
    double t_out = -99.0;
    std::vector<double> cdist{-99.0};
};

void run_stage(const std::vector<triplet>& ts, Linkage linkage, StageRun& r) {
    compute_hc(PointCloud(), r.clusters, ts, 0.1, 0.0, true, 0.0, false, linkage, &r.t_out,
               &r.cdist);
}

TEST(Interrupt, PendingRequestStopsEveryLinkageAndTheNextCallWorks) {
    const std::vector<triplet> ts = random_triplets(3500);
    for (const Linkage linkage : {SINGLE, COMPLETE, AVERAGE}) {
        host::request_interrupt();
        StageRun r;
        EXPECT_THROW(run_stage(ts, linkage, r), host::interrupted) << "linkage " << linkage;
        EXPECT_EQ(r.clusters, (Group{{9}}));
        EXPECT_EQ(r.t_out, -99.0);
        EXPECT_EQ(r.cdist, (std::vector<double>{-99.0}));

        StageRun again;
        run_stage(ts, linkage, again);
        EXPECT_EQ(again.cdist.size(), ts.size() - 1);
    }
}

TEST(Interrupt, PendingRequestStopsTheClusteringCore) {
    const int n = 4000;
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> matrix(condensed_size(n));
    for (double& v : matrix) v = uniform(rng);
    std::vector<int> merge(2 * (n - 1), 0);
    std::vector<double> height(n - 1, 0.0);
    for (int method = 0; method <= 3; ++method) {
        std::vector<double> work = matrix;
        host::request_interrupt();
        EXPECT_THROW(hclust_fast(n, work.data(), method, merge.data(), height.data()),
                     host::interrupted)
            << "method " << method;
        EXPECT_EQ(height, std::vector<double>(n - 1, 0.0)) << "method " << method;
    }
}

// Seconds from a request made `delay` into the call until the call has thrown.
double latency(const std::vector<triplet>& ts, Linkage linkage, std::chrono::milliseconds delay) {
    Clock::time_point requested;
    std::thread user([&] {
        std::this_thread::sleep_for(delay);
        requested = Clock::now();
        host::request_interrupt();
    });
    StageRun r;
    bool thrown = false;
    try {
        run_stage(ts, linkage, r);
    } catch (const host::interrupted&) {
        thrown = true;
    }
    const Clock::time_point stopped = Clock::now();
    user.join();
    EXPECT_TRUE(thrown) << "linkage " << linkage << ": the call ended before the request";
    return std::chrono::duration<double>(stopped - requested).count();
}

TEST(Interrupt, RequestFromAnotherThreadStopsALongCallPromptly) {
    // uninterrupted, these take seconds to tens of seconds on two threads, so that the
    // request comes in the middle of the work on any machine
#ifdef _OPENMP
    omp_set_num_threads(std::min(omp_get_max_threads(), 2));
#endif
    EXPECT_LT(latency(random_triplets(30000), SINGLE, std::chrono::milliseconds(300)), 1.0);
    EXPECT_LT(latency(random_triplets(6000), COMPLETE, std::chrono::milliseconds(100)), 1.0);
}

// The same through the spanning tree, forced at a size the scan would take otherwise: every
// stage of it (nearest lines, Borůvka's rounds, the tie search, Prim) checks often enough.
TEST(Interrupt, RequestStopsTheSpanningTreePromptly) {
#ifdef _OPENMP
    omp_set_num_threads(std::min(omp_get_max_threads(), 2));
#endif
    std::vector<TripletLine> lines;
    for (const triplet& t : random_triplets(60000)) lines.push_back(triplet_line(t));
    PrunedLinkageOptions options;
    options.tree_from = 0;
    options.tree_work = 0.0;
    std::vector<int> merge(2 * (lines.size() - 1));
    std::vector<double> height(lines.size() - 1);
    for (const int delay_ms : {50, 400}) {
        Clock::time_point requested;
        std::thread user([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            requested = Clock::now();
            host::request_interrupt();
        });
        bool thrown = false;
        try {
            triplet_single_linkage(lines, ScaleTripletMetric(0.05), merge.data(), height.data(),
                                   options);
        } catch (const host::interrupted&) {
            thrown = true;
        }
        const Clock::time_point stopped = Clock::now();
        user.join();
        EXPECT_TRUE(thrown) << "request after " << delay_ms << " ms: the call ended first";
        // checks come every few milliseconds; the margin is for a machine busy with other work
        EXPECT_LT(std::chrono::duration<double>(stopped - requested).count(), 2.0)
            << "request after " << delay_ms << " ms";
    }
}

}  // namespace

namespace {

// Uniform points in a cube: quick to cluster, slow for the curve finder, which judges,
// finishes and weighs thousands of small pieces of chance alignments.
PointCloud cube(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PointCloud cloud;
    for (std::size_t i = 0; i < n; ++i) cloud.push_back(Point(unit(rng), unit(rng), unit(rng), i));
    return cloud;
}

struct Built {
    PointCloud cloud;
    TripletDendrogram dendrogram;
};

Built built(std::size_t n) {
    Built b{cube(n, 5), {}};
    QuorvelParameters params = front_end_parameters();
    b.dendrogram = build_triplet_dendrogram(b.cloud, params);
    return b;
}

CoverResult cover_of(const Built& b) {
    return cover_cut(b.dendrogram.triplets, b.dendrogram.merge.data(), b.dendrogram.height.data(),
                     b.cloud, CoverOptions{});
}

}  // namespace

// Wherever the curve finder checks, an interrupt there stops it with the host's exception,
// on one thread and with workers that must stop when the calling thread is interrupted, and
// the next call finds what an uninterrupted one finds.
TEST(Interrupt, EveryCheckOfTheCurveFinderStopsItCleanly) {
    const Built b = built(3000);
    for (const int threads : {1, 3}) {
        Threads use(threads);
        const std::size_t before = host::checks_made();
        const CoverResult full = cover_of(b);
        const std::size_t made = host::checks_made() - before;
        ASSERT_GT(made, 30u) << threads << " threads";
        std::size_t stopped = 0;
        for (std::size_t n = 1; n <= made; n += std::max<std::size_t>(1, made / 23)) {
            host::interrupt_after(n);
            try {
                const CoverResult got = cover_of(b);
                // with workers the calling thread may check fewer times than before
                EXPECT_GT(threads, 1) << "check " << n << " of " << made << " did not stop it";
                EXPECT_EQ(got.curves, full.curves);
            } catch (const host::interrupted&) {
                ++stopped;
            }
            host::interrupt_after(0);
        }
        EXPECT_GE(stopped, threads == 1 ? 23u : 5u) << threads << " threads";
        EXPECT_EQ(cover_of(b).curves, full.curves) << threads << " threads";
    }
}

// Seconds from a request made `delay` into the cover rule's cut until it has thrown.
double cover_latency(const Built& b, std::chrono::milliseconds delay) {
    Clock::time_point requested;
    std::thread user([&] {
        std::this_thread::sleep_for(delay);
        requested = Clock::now();
        host::request_interrupt();
    });
    bool thrown = false;
    try {
        cover_of(b);
    } catch (const host::interrupted&) {
        thrown = true;
    }
    const Clock::time_point stopped = Clock::now();
    user.join();
    EXPECT_TRUE(thrown) << "the cut ended before the request";
    return std::chrono::duration<double>(stopped - requested).count();
}

// The cut of 20,000 points in a cube takes seconds on any machine; a request at any time
// stops it within a second (the finishing of a cut once ran 29 s without looking).
TEST(Interrupt, RequestStopsTheCurveFinderPromptly) {
    const Built b = built(20000);
    for (const int threads : {1, 2}) {
        Threads use(threads);
        for (const int ms : {100, 1000, 2500}) {
            EXPECT_LT(cover_latency(b, std::chrono::milliseconds(ms)), 1.0)
                << threads << " threads, request after " << ms << " ms";
        }
    }
}

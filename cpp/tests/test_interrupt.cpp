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

#include "hclust/condensed_matrix.h"
#include "hclust/hclust.h"
#include "hclust/triplet_stage/triplet_clustering.h"
#include "hclust/triplet_stage/triplet_single_linkage.h"
#include "host_std.h"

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

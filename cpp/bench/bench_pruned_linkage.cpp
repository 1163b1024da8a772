// The pruned single linkage of triplets next to the plain one it replaced, in one run on the
// same threads: triplets of the benchmark cloud, the plain scan first at each size, then the
// pruned one with every filter kernel this CPU offers.
// Counters: ns_per_pair (wall clock over N(N-1)/2 pairs), times_faster (the plain scan's wall
// time over this one's, same size, same run), cpu_times_faster (the same for the CPU time of
// the whole process, which other jobs on a shared machine distort less; waiting threads
// count), exact_pct (pairs that needed the exact metric, per cent), identical (1 when merge
// and heights equal the plain scan's to the bit).
#include <benchmark/benchmark.h>

#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../tests/reference/plain_triplet_single_linkage.h"
#include "hclust/triplet_stage/triplet_single_linkage.h"
#include "triplets/metric.h"
#include "triplets/triplet.h"
#include "uniform_cloud.h"

namespace {

const ScaleTripletMetric metric(0.01);

const std::vector<TripletLine>& all_lines() {
    static const std::vector<TripletLine> lines = [] {
        const std::vector<double>& c = bench::uniform_cloud();
        PointCloud cloud;
        for (std::size_t i = 0; i < bench::uniform_cloud_size; ++i)
            cloud.push_back(Point(c[3 * i], c[3 * i + 1], c[3 * i + 2], i));
        std::vector<triplet> triplets;
        generate_triplets(cloud, triplets, 19, 2, 0.03);
        std::vector<TripletLine> packed;
        for (const triplet& t : triplets) packed.push_back(triplet_line(t));
        return packed;
    }();
    return lines;
}

double process_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Result {
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    std::vector<int> merge;
    std::vector<double> height;
};
std::map<std::size_t, Result> plain_results;

std::vector<TripletLine> first_lines(std::size_t n) {
    const std::vector<TripletLine>& all = all_lines();
    return std::vector<TripletLine>(
        all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())));
}

double pairs_of(std::size_t n) { return static_cast<double>(n) * static_cast<double>(n - 1) / 2; }

void BM_plain(benchmark::State& state) {
    const std::vector<TripletLine> lines = first_lines(static_cast<std::size_t>(state.range(0)));
    const std::size_t n = lines.size();
    Result r{0.0, 0.0, std::vector<int>(2 * (n - 1)), std::vector<double>(n - 1)};
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        reference::plain_triplet_single_linkage(lines, metric, r.merge.data(), r.height.data());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        r.seconds = elapsed.count();
        r.cpu_seconds = process_cpu_seconds() - cpu_start;
    }
    state.counters["triplets"] = static_cast<double>(n);
    state.counters["ns_per_pair"] = r.seconds / pairs_of(n) * 1e9;
    plain_results[static_cast<std::size_t>(state.range(0))] = std::move(r);
}

void BM_pruned(benchmark::State& state, FilterKernel kernel) {
    if (!filter_kernel_available(kernel)) {
        state.SkipWithError("this CPU lacks the kernel");
        return;
    }
    const std::vector<TripletLine> lines = first_lines(static_cast<std::size_t>(state.range(0)));
    const std::size_t n = lines.size();
    std::vector<int> merge(2 * (n - 1));
    std::vector<double> height(n - 1);
    PrunedLinkageOptions options;
    options.kernel = kernel;
    PrunedLinkageStats stats;
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        triplet_single_linkage(lines, metric, merge.data(), height.data(), options, &stats);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds = elapsed.count();
        cpu_seconds = process_cpu_seconds() - cpu_start;
    }
    state.counters["triplets"] = static_cast<double>(n);
    state.counters["ns_per_pair"] = seconds / pairs_of(n) * 1e9;
    state.counters["exact_pct"] =
        100.0 * static_cast<double>(stats.exact) / static_cast<double>(stats.pairs);
    const auto plain = plain_results.find(static_cast<std::size_t>(state.range(0)));
    if (plain != plain_results.end()) {
        state.counters["times_faster"] = plain->second.seconds / seconds;
        state.counters["cpu_times_faster"] = plain->second.cpu_seconds / cpu_seconds;
        const bool same =
            merge == plain->second.merge && std::memcmp(height.data(), plain->second.height.data(),
                                                        height.size() * sizeof(double)) == 0;
        state.counters["identical"] = same ? 1 : 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const int n : {10000, 30000, 96000}) {
        benchmark::RegisterBenchmark("plain", BM_plain)
            ->Arg(n)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        for (const FilterKernel k :
             {FilterKernel::scalar, FilterKernel::sse2, FilterKernel::avx2, FilterKernel::avx512}) {
            if (!filter_kernel_available(k)) continue;
            benchmark::RegisterBenchmark((std::string("pruned/") + filter_kernel_name(k)).c_str(),
                                         BM_pruned, k)
                ->Arg(n)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

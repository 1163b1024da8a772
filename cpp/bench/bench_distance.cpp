// The distance work of the clustering stage on 20,000 triplets of the benchmark cloud: the
// matrix fill (complete and average linkage; into a fresh matrix as the clustering stage
// does it, and into one already touched) and the matrix-free single linkage, on one
// thread and on all of them, next to their floor measured first in the same run: the
// metric's arithmetic alone over the same pairs, summed rather than stored.
// Counters: ns_per_pair (wall clock), core_x_floor (CPU time of all threads over the floor's
// CPU time: 1.0 means no cost beyond the arithmetic), speedup (wall clock, over the same work
// on one thread). CPU times are process CPU times, which other jobs on the machine distort
// less than wall-clock times; waiting threads count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "hclust/condensed_matrix.h"
#include "hclust/memory/matrix_buffer.h"
#include "hclust/triplet_stage/distance_fill.h"
#include "hclust/triplet_stage/triplet_single_linkage.h"
#include "triplets/metric.h"
#include "triplets/triplet.h"
#include "uniform_cloud.h"

namespace {

constexpr std::size_t triplet_count = 20000;
const ScaleTripletMetric metric(0.01);

const std::vector<TripletLine>& benchmark_lines() {
    static const std::vector<TripletLine> lines = [] {
        const std::vector<double>& c = bench::uniform_cloud();
        PointCloud cloud;
        for (std::size_t i = 0; i < bench::uniform_cloud_size; ++i)
            cloud.push_back(Point(c[3 * i], c[3 * i + 1], c[3 * i + 2], i));
        std::vector<triplet> triplets;
        generate_triplets(cloud, triplets, 19, 2, 0.03);
        triplets.resize(std::min(triplets.size(), triplet_count));
        std::vector<TripletLine> packed;
        for (const triplet& t : triplets) packed.push_back(triplet_line(t));
        return packed;
    }();
    return lines;
}

double pairs() { return static_cast<double>(condensed_size(benchmark_lines().size())); }

// CPU seconds per run of the floor, and wall seconds of each kind of work on one thread.
double floor_cpu_seconds = 0.0;
std::map<std::string, double> one_thread_seconds;

double process_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int available_threads() {
#ifdef _OPENMP
    return omp_get_max_threads();
#else
    return 1;
#endif
}

void set_threads(int threads) {
#ifdef _OPENMP
    omp_set_num_threads(threads);
#else
    (void)threads;
#endif
}

template <typename Work>
void run_timed(benchmark::State& state, const std::string& kind, Work work) {
    const int threads = static_cast<int>(state.range(0));
    set_threads(threads);
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        cpu_seconds += process_cpu_seconds() - cpu_start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
    }
    set_threads(available_threads());
    const double runs = static_cast<double>(state.iterations());
    const double per_run = seconds / runs;
    if (threads == 1) one_thread_seconds[kind] = per_run;
    state.counters["threads"] = threads;
    state.counters["ns_per_pair"] = per_run / pairs() * 1e9;
    if (floor_cpu_seconds > 0)
        state.counters["core_x_floor"] = cpu_seconds / runs / floor_cpu_seconds;
    if (one_thread_seconds.count(kind) != 0)
        state.counters["speedup"] = one_thread_seconds[kind] / per_run;
}

void BM_floor_metric_sum(benchmark::State& state) {
    const std::vector<TripletLine>& lines = benchmark_lines();
    const std::size_t n = lines.size();
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        double sum = 0.0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const TripletLine li = lines[i];
            for (std::size_t j = i + 1; j < n; ++j) sum += metric(li, lines[j]);
        }
        benchmark::DoNotOptimize(sum);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        cpu_seconds += process_cpu_seconds() - cpu_start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
    }
    floor_cpu_seconds = cpu_seconds / static_cast<double>(state.iterations());
    state.counters["ns_per_pair"] =
        seconds / static_cast<double>(state.iterations()) / pairs() * 1e9;
}

// As compute_hc does it: a fresh matrix, allocated, first touched and filled.
void BM_matrix_fill(benchmark::State& state) {
    const std::vector<TripletLine>& lines = benchmark_lines();
    run_timed(state, "fill", [&] {
        MatrixBuffer matrix(condensed_size(lines.size()));
        fill_distance_matrix(lines, metric, matrix.data());
        benchmark::DoNotOptimize(matrix.data());
    });
}

// The same into a matrix already touched: the fill's own cost, without the system's cost of
// handing out fresh pages (which on this machine depends on what ran before).
void BM_matrix_fill_touched(benchmark::State& state) {
    const std::vector<TripletLine>& lines = benchmark_lines();
    MatrixBuffer matrix(condensed_size(lines.size()));
    std::fill(matrix.data(), matrix.data() + matrix.size(), 0.0);
    run_timed(state, "fill touched", [&] {
        fill_distance_matrix(lines, metric, matrix.data());
        benchmark::DoNotOptimize(matrix.data());
    });
}

void BM_single_linkage_on_the_fly(benchmark::State& state) {
    const std::vector<TripletLine>& lines = benchmark_lines();
    const std::size_t n = lines.size();
    std::vector<int> merge(2 * (n - 1));
    std::vector<double> height(n - 1);
    run_timed(state, "single", [&] {
        triplet_single_linkage(lines, metric, merge.data(), height.data());
        benchmark::DoNotOptimize(height.data());
    });
}

void thread_counts(benchmark::internal::Benchmark* b) {
    b->Arg(1);
    if (available_threads() > 1) b->Arg(available_threads());
}

BENCHMARK(BM_floor_metric_sum)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_matrix_fill)
    ->Apply(thread_counts)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_matrix_fill_touched)
    ->Apply(thread_counts)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_single_linkage_on_the_fly)
    ->Apply(thread_counts)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

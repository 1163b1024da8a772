// Triplet generation (k = 19, n = 2, a = 0.03) on the 100,000-point benchmark cloud, and the
// triplet metric over all pairs of 5,000 of its triplets.
#include <benchmark/benchmark.h>

#include <vector>

#include "triplets/metric.h"
#include "triplets/triplet.h"
#include "uniform_cloud.h"

namespace {

// Times triplet generation and the triplet metric separately on the same cloud. One benchmark
// generates the triplets anew in each iteration; the other generates them once before its loop and
// times only the sum of the metric over pairs. Both report nanoseconds per unit of work through
// inverted rate counters.
PointCloud benchmark_cloud() {
    const std::vector<double>& c = bench::uniform_cloud();
    PointCloud cloud;
    for (std::size_t i = 0; i < bench::uniform_cloud_size; ++i)
        cloud.push_back(Point(c[3 * i], c[3 * i + 1], c[3 * i + 2], i));
    return cloud;
}

void BM_generate_triplets(benchmark::State& state) {
    const PointCloud cloud = benchmark_cloud();
    std::size_t made = 0;
    for (auto _ : state) {
        // A fresh vector each time, so its allocation is part of the measured cost.
        std::vector<triplet> triplets;
        generate_triplets(cloud, triplets, 19, 2, 0.03);
        made = triplets.size();
        benchmark::DoNotOptimize(triplets.data());
    }
    state.counters["triplets"] = static_cast<double>(made);
    state.counters["ns/point"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * bench::uniform_cloud_size * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_metric_all_pairs(benchmark::State& state) {
    const std::size_t count = 5000;
    std::vector<triplet> triplets;
    generate_triplets(benchmark_cloud(), triplets, 19, 2, 0.03);
    triplets.resize(count);
    const ScaleTripletMetric metric(0.01);
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t j = i + 1; j < count; ++j) sum += metric(triplets[i], triplets[j]);
        // Without a use of sum the compiler could drop the whole calculation.
        benchmark::DoNotOptimize(sum);
    }
    // Each unordered pair counts once, as in the loops: 5000 * 4999 / 2 = 12,497,500 metric calls
    // per iteration.
    const double pairs = count * (count - 1) / 2.0;
    state.counters["ns/pair"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * pairs * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_generate_triplets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_metric_all_pairs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

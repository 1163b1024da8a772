// k-nearest queries (k = 19) on 100,000 uniform random 3-D points through the library's kd-tree
// and through nanoflann in the same run, with the ratio of their per-query times at the end;
// and the library's fixed-radius queries at a radius that holds about as many points.
#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "kdtree/kdtree.h"
#include "uniform_cloud.h"

namespace {

// Measures how long the library's kd-tree and nanoflann take to answer queries and to build their
// trees over one shared cloud. Query benchmarks build the tree before the timed loop and then ask
// once for each cloud point, so an iteration stands for 100,000 queries, which per_query_counter
// turns into nanoseconds per query. RatioReporter gathers CPU times as results are reported, and
// main divides them once the runs are over.
constexpr std::size_t cloud_size = bench::uniform_cloud_size;
constexpr std::size_t k = 19;
// A ball of this radius has volume 4/3 * pi * 0.036^3, about 0.000195, which makes some 19.5 of
// 100,000 uniform points; near a face of the cube part of the ball lies outside and holds none.
constexpr double radius = 0.036;  // about 19 points of the unit cube's 100,000 within reach

const std::vector<double>& cloud() { return bench::uniform_cloud(); }

std::vector<Kdtree::KdNode> cloud_entries() {
    const std::vector<double>& p = cloud();
    std::vector<Kdtree::KdNode> entries;
    entries.reserve(cloud_size);
    for (std::size_t i = 0; i < cloud_size; ++i)
        entries.emplace_back(std::vector<double>{p[3 * i], p[3 * i + 1], p[3 * i + 2]}, nullptr,
                             static_cast<std::int32_t>(i));
    return entries;
}

void per_query_counter(benchmark::State& state) {
    // An inverted rate is seconds divided by the value, and the 1e-9 makes that nanoseconds: 10
    // iterations in 2 s are 1,000,000 queries, the value is 0.001, and 2 / 0.001 gives 2000 ns per
    // query. Call this after the loop, when iterations() is the full count.
    state.counters["ns/query"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * cloud_size * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every query point of the cloud once per iteration.
void BM_library_lean_knn(benchmark::State& state) {
    const std::vector<Kdtree::KdNode> entries = cloud_entries();
    Kdtree::KdTree tree(&entries, 2);
    const std::vector<double>& p = cloud();
    std::vector<std::size_t> positions;
    std::vector<double> distances;
    for (auto _ : state) {
        for (std::size_t i = 0; i < cloud_size; ++i) {
            tree.k_nearest_positions(&p[3 * i], 3, k, positions, distances);
            benchmark::DoNotOptimize(positions.data());
        }
    }
    per_query_counter(state);
}

// Asks the same queries as the lean benchmark but gets KdNode objects back instead of positions,
// so the gap between the two shows what that interface costs.
void BM_library_public_knn(benchmark::State& state) {
    const std::vector<Kdtree::KdNode> entries = cloud_entries();
    Kdtree::KdTree tree(&entries, 2);
    std::vector<Kdtree::KdNode> result;
    std::vector<double> distances;
    for (auto _ : state) {
        for (std::size_t i = 0; i < cloud_size; ++i) {
            tree.k_nearest_neighbors(entries[i].coords, k, &result, &distances, nullptr);
            benchmark::DoNotOptimize(result.data());
        }
    }
    per_query_counter(state);
}

void BM_library_lean_range(benchmark::State& state) {
    const std::vector<Kdtree::KdNode> entries = cloud_entries();
    Kdtree::KdTree tree(&entries, 2);
    const std::vector<double>& p = cloud();
    std::vector<std::size_t> positions;
    for (auto _ : state) {
        for (std::size_t i = 0; i < cloud_size; ++i) {
            tree.range_positions(&p[3 * i], 3, radius, positions);
            benchmark::DoNotOptimize(positions.data());
        }
    }
    per_query_counter(state);
}

void BM_library_public_range(benchmark::State& state) {
    const std::vector<Kdtree::KdNode> entries = cloud_entries();
    Kdtree::KdTree tree(&entries, 2);
    std::vector<Kdtree::KdNode> result;
    for (auto _ : state) {
        for (std::size_t i = 0; i < cloud_size; ++i) {
            tree.range_nearest_neighbors(entries[i].coords, radius, &result);
            benchmark::DoNotOptimize(result.data());
        }
    }
    per_query_counter(state);
}

// Lets nanoflann read the flat vector in place. It holds only a reference, so the vector must
// outlive the adaptor, and the adaptor must outlive a tree built on it.
struct FlatCloudAdaptor {
    const std::vector<double>& p;
    std::size_t kdtree_get_point_count() const { return p.size() / 3; }
    double kdtree_get_pt(std::size_t i, std::size_t dim) const { return p[3 * i + dim]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        // False tells nanoflann to work out the bounding box from the points itself.
        return false;
    }
};

using NanoflannTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, FlatCloudAdaptor>,
                                        FlatCloudAdaptor, 3>;

void BM_nanoflann_knn(benchmark::State& state) {
    const FlatCloudAdaptor adaptor{cloud()};
    NanoflannTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    const std::vector<double>& p = cloud();
    // knnSearch writes through raw pointers, so both arrays need room for k results beforehand.
    // The distances it writes are squared.
    std::vector<std::uint32_t> indices(k);
    std::vector<double> distances(k);
    for (auto _ : state) {
        for (std::size_t i = 0; i < cloud_size; ++i) {
            tree.knnSearch(&p[3 * i], k, indices.data(), distances.data());
            benchmark::DoNotOptimize(indices.data());
        }
    }
    per_query_counter(state);
}

void BM_library_build(benchmark::State& state) {
    const std::vector<Kdtree::KdNode> entries = cloud_entries();
    // The entries are made beforehand and not timed; destroying the tree at the end of the body
    // is.
    for (auto _ : state) {
        Kdtree::KdTree tree(&entries, 2);
        benchmark::DoNotOptimize(&tree);
    }
}

void BM_nanoflann_build(benchmark::State& state) {
    const FlatCloudAdaptor adaptor{cloud()};
    for (auto _ : state) {
        NanoflannTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        tree.buildIndex();
        benchmark::DoNotOptimize(&tree);
    }
}

BENCHMARK(BM_library_lean_knn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_library_public_knn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nanoflann_knn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_library_lean_range)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_library_public_range)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_library_build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nanoflann_build)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's best CPU time per iteration over its repetitions (CPU time is
// steadier than wall time on a shared machine) so that the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the benchmark library also reports mean, median and the like as
            // aggregate runs; these and failed runs must not compete for the minimum.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const auto known = seconds.find(name);
            if (known == seconds.end() || run.GetAdjustedCPUTime() < known->second)
                seconds[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Per-iteration times in the unit each benchmark was registered with, milliseconds here; a
    // ratio makes sense only between benchmarks of equal unit and equal work.
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The keys are the function names given to BENCHMARK, so renaming a benchmark means changing
    // them here too.
    const auto lean = reporter.seconds.find("BM_library_lean_knn");
    const auto peer = reporter.seconds.find("BM_nanoflann_knn");
    // A --benchmark_filter can leave either one out, and then no ratio is printed. Times of 300
    // and 200 ms would print 1.5.
    if (lean != reporter.seconds.end() && peer != reporter.seconds.end()) {
        std::cout << "k-nearest (k = " << k << ", " << cloud_size
                  << " points): library lean / nanoflann = " << lean->second / peer->second
                  << " (goal: at most 1.5)\n";
        const auto pub = reporter.seconds.find("BM_library_public_knn");
        if (pub != reporter.seconds.end())
            std::cout << "k-nearest: library public / nanoflann = " << pub->second / peer->second
                      << "\n";
    }
    return 0;
}

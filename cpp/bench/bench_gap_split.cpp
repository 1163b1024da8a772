// Gap splitting of one cluster: the linear-memory max_step against the all-pairs path and
// against the quadratic Prim's method it used before the kd-tree, time and peak heap bytes;
// and the Euclidean tree of a large cluster on one thread and on all.
// Peak bytes come from the counting operator new below: the largest number of live bytes
// during one call, above what was live when the call began.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "../tests/reference/gap_split_reference.h"
#include "geometry/euclidean_mst.h"
#include "postprocess/gap_split.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Keeps the block's size in front of it so that delete can count it off again.
constexpr std::size_t header = alignof(std::max_align_t);

void* counted_alloc(std::size_t n) {
    void* raw = std::malloc(n + header);
    if (!raw) throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = n;
    const std::size_t now = live_bytes.fetch_add(n) + n;
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {}
    return static_cast<char*>(raw) + header;
}

void counted_free(void* p) noexcept {
    if (!p) return;
    char* raw = static_cast<char*>(p) - header;
    live_bytes.fetch_sub(*reinterpret_cast<std::size_t*>(raw));
    std::free(raw);
}

// A noisy helix in pieces: gaps of 0.5 in the parameter split it at dmax below.
PointCloud helix(std::size_t n) {
    std::mt19937_64 rng(42);
    std::normal_distribution<double> noise(0.0, 0.01);
    PointCloud cloud;
    cloud.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 20.0 * static_cast<double>(i) / static_cast<double>(n) +
                         0.5 * static_cast<double>(i * 8 / n);
        cloud.push_back(
            Point(std::cos(t) + noise(rng), std::sin(t) + noise(rng), 0.1 * t + noise(rng)));
    }
    return cloud;
}

using Splitter = void (*)(std::vector<std::vector<std::size_t>>&, const std::vector<std::size_t>&,
                          const PointCloud&, double, std::size_t);

void run(benchmark::State& state, Splitter split) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const PointCloud cloud = helix(n);
    std::vector<std::size_t> cluster(n);
    for (std::size_t i = 0; i < n; ++i) cluster[i] = i;

    std::size_t peak = 0, pieces = 0;
    for (auto _ : state) {
        std::vector<std::vector<std::size_t>> out;
        const std::size_t before = live_bytes.load();
        peak_bytes.store(before);
        split(out, cluster, cloud, 0.3, 7);
        peak = std::max(peak, peak_bytes.load() - before);
        pieces = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["bytes_per_point"] = static_cast<double>(peak) / static_cast<double>(n);
    state.counters["pieces"] = static_cast<double>(pieces);
}

void BM_max_step_linear(benchmark::State& state) { run(state, max_step); }

// max_step as it was: the same pieces through the quadratic Prim's method
void max_step_prim(std::vector<std::vector<std::size_t>>& out,
                   const std::vector<std::size_t>& cluster, const PointCloud& cloud, double dmax,
                   std::size_t min_size) {
    std::vector<Edge> tree;
    euclidean_mst_prim(tree, cluster, cloud);
    const std::size_t tree_size = tree.size();
    remove_edge(tree, dmax);
    const bool none_removed = tree.size() == tree_size;
    std::vector<std::vector<std::size_t>> adj(cluster.size());
    create_adj(adj, std::move(tree));
    std::vector<bool> visited(cluster.size(), false);
    for (std::size_t i = 0; i < cluster.size(); ++i) {
        if (visited[i]) continue;
        std::vector<std::size_t> component;
        dfs_util(component, i, visited, cluster, adj);
        if (component.size() >= min_size || none_removed) out.push_back(std::move(component));
    }
}
void BM_max_step_prim(benchmark::State& state) { run(state, max_step_prim); }

// Argument 1: threads, 0 for all.
void BM_euclidean_mst(benchmark::State& state) {
    const PointCloud cloud = helix(static_cast<std::size_t>(state.range(0)));
    std::vector<std::size_t> cluster(cloud.size());
    for (std::size_t i = 0; i < cluster.size(); ++i) cluster[i] = i;
#ifdef _OPENMP
    const int saved = omp_get_max_threads();
    if (state.range(1) > 0) omp_set_num_threads(static_cast<int>(state.range(1)));
#endif
    for (auto _ : state) {
        std::vector<Edge> tree;
        euclidean_mst(tree, cluster, cloud);
        benchmark::DoNotOptimize(tree.data());
    }
#ifdef _OPENMP
    omp_set_num_threads(saved);
#endif
}
void BM_max_step_all_pairs(benchmark::State& state) { run(state, max_step_all_pairs); }

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
    return operator new(n, tag);
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }

BENCHMARK(BM_max_step_linear)->Arg(2000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_max_step_prim)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_max_step_all_pairs)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_euclidean_mst)
    ->Args({200000, 1})
    ->Args({200000, 4})
    ->Args({200000, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// A binary heap of (distance, vertex), smallest first in that order, with stale entries
// skipped when they come up.
#include "hclust/triplet_stage/sparse_prim.h"

#include <functional>
#include <limits>
#include <queue>
#include <utility>

#include "hclust/parallel/interrupt_pacer.h"

bool sparse_prim(std::int32_t n, const std::vector<merge_step>& edges,
                 std::vector<merge_step>& steps) {
    steps.clear();
    if (n < 2) return true;
    const auto count = static_cast<std::size_t>(n);
    // both directions of every edge, by vertex
    std::vector<std::size_t> start(count + 1, 0);
    for (const merge_step& e : edges) {
        ++start[static_cast<std::size_t>(e.cluster_a) + 1];
        ++start[static_cast<std::size_t>(e.cluster_b) + 1];
    }
    for (std::size_t v = 0; v < count; ++v) start[v + 1] += start[v];
    std::vector<std::pair<std::int32_t, double>> next_to(start[count]);
    {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (const merge_step& e : edges) {
            next_to[fill[static_cast<std::size_t>(e.cluster_a)]++] = {e.cluster_b, e.distance};
            next_to[fill[static_cast<std::size_t>(e.cluster_b)]++] = {e.cluster_a, e.distance};
        }
    }
    std::vector<double> d(count, std::numeric_limits<double>::infinity());
    std::vector<unsigned char> in_tree(count, 0);
    using Entry = std::pair<double, std::int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    steps.reserve(count - 1);
    std::int32_t last = 0;
    InterruptPacer pacer(std::size_t(1) << 16);
    for (std::int32_t joined = 1; joined < n; ++joined) {
        pacer.add(1 + start[static_cast<std::size_t>(last) + 1] -
                  start[static_cast<std::size_t>(last)]);
        in_tree[static_cast<std::size_t>(last)] = 1;
        for (std::size_t e = start[static_cast<std::size_t>(last)];
             e < start[static_cast<std::size_t>(last) + 1]; ++e) {
            const auto [v, w] = next_to[e];
            const auto i = static_cast<std::size_t>(v);
            if (!in_tree[i] && w < d[i]) {
                d[i] = w;
                heap.emplace(w, v);
            }
        }
        while (!heap.empty() &&
               (in_tree[static_cast<std::size_t>(heap.top().second)] ||
                heap.top().first != d[static_cast<std::size_t>(heap.top().second)]))
            heap.pop();
        if (heap.empty()) return false;
        const std::int32_t next = heap.top().second;
        heap.pop();
        steps.push_back(merge_step{last, next, d[static_cast<std::size_t>(next)]});
        last = next;
    }
    return true;
}

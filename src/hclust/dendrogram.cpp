/*
 * Converts recorded merge steps into R's merge table, heights and leaf order.
 * generate_R_dendrogram sorts and relabels the steps unless they come presorted, then writes one
 * table row per step along with its cluster size. order_nodes walks that table down from the last
 * row, so it can only run once every row and size is filled in. Labels below n are observations,
 * and label n + i is the cluster of row i.
 */
#include "hclust/dendrogram.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Root of x; every label on the path then points straight at it.
int find_root(std::vector<int>& parent, int x) {
    int root = x;
    while (parent[root] != 0) root = parent[root];
    while (x != root) {
        const int next = parent[x];
        parent[x] = root;
        x = next;
    }
    return root;
}

// With n = 5, label 0 becomes -1, label 4 becomes -5, and label 5, the cluster of row 0, becomes
// 1.
int entry_of_label(int label, int n) { return label < n ? -(label + 1) : label - n + 1; }

}  // namespace

template <bool presorted>
void generate_R_dendrogram(int* merge, double* height, int* order, cluster_result& steps, int n) {
    if (n <= 0) return;
    const std::size_t rows = static_cast<std::size_t>(n) - 1;
    std::vector<int> parent;
    if (!presorted) {
        // equal distances keep the order in which the algorithm found them
        std::stable_sort(steps.begin(), steps.begin() + rows);
        // 0 means "no parent": label 0 is an observation and never becomes one
        parent.assign(2 * static_cast<std::size_t>(n) - 1, 0);
    }
    std::vector<int> row_size(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        int a = steps[i].cluster_a;
        int b = steps[i].cluster_b;
        if (!presorted) {
            a = find_root(parent, a);
            b = find_root(parent, b);
            const int label = n + static_cast<int>(i);
            parent[a] = label;
            parent[b] = label;
        }
        // The smaller label goes first, which puts an observation ahead of a cluster and an older
        // cluster ahead of a newer one.
        const int lo = std::min(a, b);
        const int hi = std::max(a, b);
        merge[i] = entry_of_label(lo, n);
        merge[rows + i] = entry_of_label(hi, n);
        height[i] = steps[i].distance;
        // A cluster label here names an earlier row, so its size is already known.
        row_size[i] = (lo < n ? 1 : row_size[lo - n]) + (hi < n ? 1 : row_size[hi - n]);
    }
    order_nodes(n, merge, row_size.data(), order);
}

template void generate_R_dendrogram<false>(int*, double*, int*, cluster_result&, int);
template void generate_R_dendrogram<true>(int*, double*, int*, cluster_result&, int);

void order_nodes(int n, const int* merge, const int* row_size, int* order) {
    if (n <= 0) return;
    if (n == 1) {
        order[0] = 1;
        return;
    }
    const std::size_t rows = static_cast<std::size_t>(n) - 1;
    // pending subtrees are disjoint and hold at least two leaves each
    std::vector<std::pair<int, int>> stack;
    stack.reserve(static_cast<std::size_t>(n) / 2);
    stack.emplace_back(0, n - 2);
    while (!stack.empty()) {
        auto [pos, row] = stack.back();
        stack.pop_back();
        const int first = merge[row];
        if (first < 0) {
            order[pos++] = -first;
        } else {
            stack.emplace_back(pos, first - 1);
            // The left subtree fills row_size slots from pos, so the right side starts just behind
            // it: at pos 0 with a left size of 2, it starts at 2.
            pos += row_size[first - 1];
        }
        const int second = merge[rows + row];
        if (second < 0) {
            order[pos] = -second;
        } else {
            stack.emplace_back(pos, second - 1);
        }
    }
}

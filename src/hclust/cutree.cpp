#include "hclust/cutree.h"

#include <cstddef>
#include <vector>

namespace {

constexpr int none = -1;

// Node of observation j: j; node of row s (1-based): n + s - 1. Returns the root and points
// every node on the way straight at it.
int find_root(std::vector<int>& parent, int node) {
    int root = node;
    while (parent[root] != none) root = parent[root];
    while (node != root) {
        const int next = parent[node];
        parent[node] = root;
        node = next;
    }
    return root;
}

}  // namespace

// A union-find over observations and rows: the root of an observation is the last
// performed row that took in its cluster, so numbering the roots by first observation gives
// the labels of a row-by-row relabelling in time close to linear instead of O(n (n - k)).
// Entries that name no current cluster (a row not yet performed or already merged) move
// nobody, and an observation named again moves alone, as they would there.
void cutree_k(int n, const int* merge, int k, int* labels) {
    if (k > n || k < 2) {
        for (int j = 0; j < n; ++j) labels[j] = 0;
        return;
    }
    const std::size_t rows = static_cast<std::size_t>(n) - 1;
    std::vector<int> parent(2 * static_cast<std::size_t>(n) - 1, none);
    for (int s = 1; s <= n - k; ++s) {
        const int row_node = n + s - 1;
        for (const int entry : {merge[s - 1], merge[rows + s - 1]}) {
            if (entry < 0) {
                if (entry >= -n) parent[-entry - 1] = row_node;
            } else if (entry == 0) {
                // every observation still alone
                for (int j = 0; j < n; ++j) {
                    if (parent[j] == none) parent[j] = row_node;
                }
            } else if (entry < s && parent[n + entry - 1] == none) {
                parent[n + entry - 1] = row_node;
            }
        }
    }
    std::vector<int> row_label(static_cast<std::size_t>(n) - 1, none);
    int next = 0;
    for (int j = 0; j < n; ++j) {
        if (parent[j] == none) {
            labels[j] = next++;
        } else {
            int& label = row_label[find_root(parent, j) - n];
            if (label == none) label = next++;
            labels[j] = label;
        }
    }
}

void cutree_cdist(int n, const int* merge, double* height, double cdist, int* labels) {
    int k = n;
    if (n > 1) {
        int below = 0;
        // written as !(h >= cdist) so that a NaN height counts as below
        while (below < n - 1 && !(height[below] >= cdist)) ++below;
        k = n - below;
    }
    cutree_k(n, merge, k, labels);
}

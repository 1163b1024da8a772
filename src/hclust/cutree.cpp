// Cutting a dendrogram into a given number of clusters, or below a given distance.
#include "hclust/cutree.h"

#include <cstddef>
#include <vector>

void cutree_k(int n, const int* merge, int k, int* labels) {
    if (k > n || k < 2) {
        for (int j = 0; j < n; ++j) labels[j] = 0;
        return;
    }
    const std::size_t rows = static_cast<std::size_t>(n) - 1;
    // last[j]: 1-based number of the last performed row that took in j's cluster, 0 while alone
    std::vector<int> last(static_cast<std::size_t>(n), 0);
    for (int s = 1; s <= n - k; ++s) {
        const int m1 = merge[s - 1];
        const int m2 = merge[rows + s - 1];
        if (m1 < 0 && m2 < 0) {
            last[-m1 - 1] = s;
            last[-m2 - 1] = s;
        } else if (m1 < 0 || m2 < 0) {
            const int observation = m1 < 0 ? -m1 : -m2;
            const int cluster = m1 < 0 ? m2 : m1;
            for (int& l : last) {
                if (l == cluster) l = s;
            }
            last[observation - 1] = s;
        } else {
            for (int& l : last) {
                if (l == m1 || l == m2) l = s;
            }
        }
    }
    std::vector<int> row_label(static_cast<std::size_t>(n) + 1, -1);
    int next = 0;
    for (int j = 0; j < n; ++j) {
        if (last[j] == 0) {
            labels[j] = next++;
        } else {
            int& label = row_label[last[j]];
            if (label < 0) label = next++;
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

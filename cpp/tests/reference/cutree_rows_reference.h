// cutree_k's row-by-row relabelling, transcribed plainly: the reference the union-find form
// must agree with, for tests only.
#pragma once

#include <vector>

// last[j]: the last performed row that took in j's cluster, 0 while j is alone; every row
// that names a cluster moves all observations whose last[] equals it.
inline std::vector<int> transcribed_cut(int n, const std::vector<int>& merge, int k) {
    std::vector<int> labels(n, 0);
    if (k > n || k < 2) return labels;
    const int rows = n - 1;
    std::vector<int> last(n, 0);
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
    std::vector<int> row_label(n + 1, -1);
    int next = 0;
    for (int j = 0; j < n; ++j) {
        if (last[j] == 0) {
            labels[j] = next++;
        } else {
            if (row_label[last[j]] < 0) row_label[last[j]] = next++;
            labels[j] = row_label[last[j]];
        }
    }
    return labels;
}

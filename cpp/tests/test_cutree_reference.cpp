// cutree_k against a plain transcription of its row-by-row relabelling, on dendrograms from
// the clustering core and on arbitrary merge tables, for every k.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hclust/condensed_matrix.h"
#include "hclust/cutree.h"
#include "hclust/hclust.h"

namespace {

// last[j]: the last performed row that took in j's cluster, 0 while j is alone; every row
// that names a cluster moves all observations whose last[] equals it.
std::vector<int> transcribed_cut(int n, const std::vector<int>& merge, int k) {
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

void expect_same_cuts(int n, const std::vector<int>& merge, const char* what, int trial) {
    for (int k = 0; k <= n + 1; ++k) {
        std::vector<int> labels(n, -7);
        cutree_k(n, merge.data(), k, labels.data());
        ASSERT_EQ(labels, transcribed_cut(n, merge, k)) << what << ", trial " << trial << ", k " << k;
    }
}

TEST(CutreeK, SameLabelsAsTheRowByRowRelabelling) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 150; ++trial) {
        const int n = 2 + static_cast<int>(rng() % 50);
        // dendrograms of every linkage, with ties
        std::vector<double> matrix(condensed_size(n));
        for (double& v : matrix) v = static_cast<double>(rng() % 5);
        std::vector<int> merge(2 * (n - 1));
        std::vector<double> height(n - 1);
        std::vector<double> work = matrix;
        hclust_fast(n, work.data(), trial % 4, merge.data(), height.data());
        expect_same_cuts(n, merge, "dendrogram", trial);

        // tables no clustering makes: rows naming rows to come, merged rows, observations
        // twice, and entry 0
        for (int& entry : merge) entry = static_cast<int>(rng() % (2 * n)) - n;
        expect_same_cuts(n, merge, "arbitrary table", trial);
    }
}

}  // namespace

// The clustering core against a plain transcription of its scan rules (a linked list of
// active indices, one full scan per chain step), on matrices with many ties, where the tie
// rules alone decide the dendrogram.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "hclust/condensed_matrix.h"
#include "hclust/dendrogram.h"
#include "hclust/hclust.h"
#include "reference/hclust_scan_reference.h"

namespace {

TEST(HclustTies, EqualsTheTranscribedScanRules) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 2 + static_cast<int>(rng() % 40);
        // few distinct values: ties everywhere, and runs of equal heights
        const int levels = 1 + static_cast<int>(rng() % 4);
        std::vector<double> matrix(condensed_size(n));
        for (double& v : matrix) v = static_cast<double>(rng() % levels);
        for (int method = 0; method <= 2; ++method) {
            reference::ScanRules reference(n, matrix);
            cluster_result steps(n);
            if (method == 0) {
                reference.single(steps);
            } else {
                reference.chain(method == 2, steps);
            }
            std::vector<int> expected_merge(2 * (n - 1));
            std::vector<double> expected_height(n - 1);
            std::vector<int> order(n);
            generate_R_dendrogram<false>(expected_merge.data(), expected_height.data(),
                                         order.data(), steps, n);

            std::vector<double> work = matrix;
            std::vector<int> merge(2 * (n - 1));
            std::vector<double> height(n - 1);
            ASSERT_EQ(hclust_fast(n, work.data(), method, merge.data(), height.data()), 0);
            ASSERT_EQ(merge, expected_merge)
                << "trial " << trial << ", n " << n << ", method " << method;
            ASSERT_EQ(height, expected_height) << "trial " << trial << ", method " << method;
        }
    }
}

}  // namespace

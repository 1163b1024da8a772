// Flat cuts of a dendrogram: by number of clusters and by distance, with the numbering of
// clusters in order of their first observation; cutree_k against a plain transcription of its
// row-by-row relabelling, on dendrograms from the clustering core and on arbitrary merge
// tables, for every k.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "hclust/condensed_matrix.h"
#include "hclust/cutree.h"
#include "hclust/hclust.h"
#include "reference/cutree_rows_reference.h"

namespace {

// rows (-1,-2) at 1 and (-3, 1) at 2
const std::vector<int> chain_merge{-1, -3, -2, 1};
std::vector<double> chain_height{1.0, 2.0};

std::vector<int> cut_k(int n, const std::vector<int>& merge, int k) {
    std::vector<int> labels(n, -7);
    cutree_k(n, merge.data(), k, labels.data());
    return labels;
}

std::vector<int> cut_distance(int n, const std::vector<int>& merge, std::vector<double>& height,
                              double cdist) {
    std::vector<int> labels(n, -7);
    cutree_cdist(n, merge.data(), height.data(), cdist, labels.data());
    return labels;
}

TEST(CutreeK, KeepsKClusters) {
    const struct {
        int k;
        std::vector<int> labels;
    } cases[] = {
        {1, {0, 0, 0}}, {2, {0, 0, 1}}, {3, {0, 1, 2}},
        {4, {0, 0, 0}}, {0, {0, 0, 0}}, {-1, {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(cut_k(3, chain_merge, c.k), c.labels) << "k = " << c.k;
}

TEST(CutreeK, NumbersClustersByTheirFirstObservation) {
    EXPECT_EQ(cut_k(3, {-2, -1, -3, 1}, 2), (std::vector<int>{0, 1, 1}));
    // rows (1,3), (0,4), (2 + row 1), (row 2 + row 3)
    const std::vector<int> merge{-2, -1, -3, 2, -4, -5, 1, 3};
    EXPECT_EQ(cut_k(5, merge, 3), (std::vector<int>{0, 1, 2, 1, 0}));
    EXPECT_EQ(cut_k(5, merge, 2), (std::vector<int>{0, 1, 1, 1, 0}));
    EXPECT_EQ(cut_k(5, merge, 4), (std::vector<int>{0, 1, 2, 1, 3}));
}

TEST(CutreeK, NoObservationsWritesNothing) {
    int label = -7;
    cutree_k(0, nullptr, 2, &label);
    cutree_k(0, nullptr, 0, &label);
    EXPECT_EQ(label, -7);
}

TEST(CutreeCdist, MergesAtExactlyTheDistanceAreNotPerformed) {
    const struct {
        double cdist;
        std::vector<int> labels;
    } cases[] = {
        {1.0, {0, 1, 2}}, {1.5, {0, 0, 1}}, {2.0, {0, 0, 1}}, {2.5, {0, 0, 0}}, {0.0, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_distance(3, chain_merge, chain_height, c.cdist), c.labels)
            << "cdist = " << c.cdist;
    }
}

TEST(CutreeCdist, NanHeightCountsAsBelow) {
    std::vector<double> height{std::numeric_limits<double>::quiet_NaN(), 2.0};
    EXPECT_EQ(cut_distance(3, chain_merge, height, 1.5), (std::vector<int>{0, 0, 1}));
}

TEST(CutreeCdist, SingleObservation) {
    int label = -7;
    cutree_cdist(1, nullptr, nullptr, 0.5, &label);
    EXPECT_EQ(label, 0);
}

}  // namespace

namespace {

void expect_same_cuts(int n, const std::vector<int>& merge, const char* what, int trial) {
    for (int k = 0; k <= n + 1; ++k) {
        std::vector<int> labels(n, -7);
        cutree_k(n, merge.data(), k, labels.data());
        ASSERT_EQ(labels, transcribed_cut(n, merge, k))
            << what << ", trial " << trial << ", k " << k;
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

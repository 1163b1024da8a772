// Flat cuts of a dendrogram: by number of clusters and by distance, with the numbering of
// clusters in order of their first observation.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "hclust/cutree.h"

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
        {1, {0, 0, 0}}, {2, {0, 0, 1}}, {3, {0, 1, 2}}, {4, {0, 0, 0}}, {0, {0, 0, 0}}, {-1, {0, 0, 0}},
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

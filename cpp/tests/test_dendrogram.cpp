// Conversion of merge steps into R's dendrogram layout: sorting and relabelling, the
// presorted variant, entry order within a row, and the leaf order.
#include <gtest/gtest.h>

#include <vector>

#include "hclust/dendrogram.h"

namespace {

struct Dendrogram {
    // Stored by column: the first n - 1 values are the rows' first entries, the next n - 1 their
    // second ones. Negative entries are observations counted from 1, positive ones earlier rows.
    std::vector<int> merge;
    std::vector<double> height;
    std::vector<int> order;
};

template <bool presorted>
Dendrogram convert(int n, const std::vector<merge_step>& appended) {
    cluster_result steps(n);
    for (const merge_step& s : appended) steps.append(s.cluster_a, s.cluster_b, s.distance);
    Dendrogram d{std::vector<int>(2 * (n - 1), 0), std::vector<double>(n - 1, 0.0),
                 std::vector<int>(n, 0)};
    generate_R_dendrogram<presorted>(d.merge.data(), d.height.data(), d.order.data(), steps, n);
    return d;
}

TEST(Dendrogram, TwoObservations) {
    // The step names observation 1 before 0, yet the row lists the lower observation first.
    const Dendrogram d = convert<false>(2, {{1, 0, 3.5}});
    EXPECT_EQ(d.merge, (std::vector<int>{-1, -2}));
    EXPECT_EQ(d.height, (std::vector<double>{3.5}));
    EXPECT_EQ(d.order, (std::vector<int>{1, 2}));
}

TEST(Dendrogram, OneObservationWritesOnlyTheOrder) {
    cluster_result steps(1);
    int order = 0;
    // With one observation there are no rows, so the null merge and height arrays are never
    // written.
    generate_R_dendrogram<false>(nullptr, nullptr, &order, steps, 1);
    EXPECT_EQ(order, 1);
}

TEST(Dendrogram, StepsAreSortedAndRelabelledThroughTheirClusters) {
    // observation 1 of the second step already sits in the cluster of row 1
    const Dendrogram d = convert<false>(3, {{1, 2, 2.0}, {0, 1, 1.0}});
    EXPECT_EQ(d.merge, (std::vector<int>{-1, -3, -2, 1}));
    EXPECT_EQ(d.height, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(d.order, (std::vector<int>{3, 1, 2}));
}

TEST(Dendrogram, EqualDistancesKeepTheirAppendedOrder) {
    // Both steps at 1.0 keep their places, so (2,3) becomes row 1 and (0,1) row 2; the last step
    // then joins rows 1 and 2.
    const Dendrogram d = convert<false>(4, {{2, 3, 1.0}, {0, 1, 1.0}, {0, 3, 2.0}});
    EXPECT_EQ(d.merge, (std::vector<int>{-3, -1, 1, -4, -2, 2}));
}

TEST(Dendrogram, PresortedStepsAreTakenAsTheyAre) {
    // Presorted steps name clusters by number: n + i is the cluster made by step i, counted from
    // 0, so 3 means row 1 here. The heights stay in falling order because nothing is sorted.
    const Dendrogram d = convert<true>(3, {{0, 1, 2.0}, {3, 2, 1.5}});
    EXPECT_EQ(d.merge, (std::vector<int>{-1, -3, -2, 1}));
    EXPECT_EQ(d.height, (std::vector<double>{2.0, 1.5}));
    EXPECT_EQ(d.order, (std::vector<int>{3, 1, 2}));
}

TEST(Dendrogram, TwoClustersAreListedOlderFirst) {
    // the fourth step names the cluster of row 3 before that of row 1
    const Dendrogram d =
        convert<true>(6, {{0, 1, 1.0}, {2, 3, 2.0}, {4, 5, 3.0}, {8, 6, 4.0}, {9, 7, 5.0}});
    EXPECT_EQ(d.merge, (std::vector<int>{-1, -3, -5, 1, 2, -2, -4, -6, 3, 4}));
    // Row 5 is (2, 4): row 2 gives 3, 4, then row 4 expands into rows 1 and 3, giving 1, 2, 5, 6.
    EXPECT_EQ(d.order, (std::vector<int>{3, 4, 1, 2, 5, 6}));
}

TEST(Dendrogram, LeafOrderFollowsFirstEntriesLeftmost) {
    // ((0,4),(1,(2,3))) with the pair (2,3) formed first
    const Dendrogram d = convert<false>(5, {{2, 3, 1.0}, {0, 4, 2.0}, {1, 2, 3.0}, {4, 1, 4.0}});
    // Observation 4 stands for row 2 and observation 1 for row 3 in the last step, hence its
    // entries 2 and 3.
    EXPECT_EQ(d.merge, (std::vector<int>{-3, -1, -2, 2, -4, -5, 1, 3}));
    EXPECT_EQ(d.order, (std::vector<int>{1, 5, 2, 3, 4}));
}

TEST(Dendrogram, StepArrayOfNegativeSizeThrows) {
    // There is one step fewer than observations, so 0 already asks for a negative size, while 1 is
    // valid and holds no steps.
    EXPECT_THROW(cluster_result(0), std::bad_array_new_length);
    EXPECT_THROW(cluster_result(-3), std::bad_array_new_length);
}

}  // namespace

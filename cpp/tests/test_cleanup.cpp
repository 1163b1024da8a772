// Removal of small clusters (sizes count triplets) and the mapping of triplet clusters to
// sorted, duplicate-free point clusters.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "postprocess/cleanup.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;

// Clusters of the given sizes, each filled with its own number so that order shows.
Group of_sizes(const std::vector<std::size_t>& sizes) {
    Group g;
    for (std::size_t c = 0; c < sizes.size(); ++c) g.emplace_back(sizes[c], c);
    return g;
}

triplet make_triplet(std::size_t first, std::size_t middle, std::size_t last) {
    triplet t;
    t.first_index = first;
    t.middle_index = middle;
    t.last_index = last;
    return t;
}

TEST(Cleanup, RemovesClustersBelowTheMinimumKeepingTheOrder) {
    const struct {
        std::vector<std::size_t> sizes;
        std::size_t m;
        std::size_t removed;
        std::vector<std::size_t> kept;  // numbers of the surviving clusters
    } cases[] = {
        {{}, 5, 0, {}},
        {{4, 5, 6}, 5, 1, {1, 2}},
        {{0, 3, 0, 1}, 1, 2, {1, 3}},
        {{1, 2, 3}, 4, 3, {}},
        {{7, 2, 9, 2, 2, 8}, 3, 3, {0, 2, 5}},
    };
    for (const auto& c : cases) {
        Group g = of_sizes(c.sizes);
        EXPECT_EQ(cleanup_cluster_group(g, c.m), c.removed);
        ASSERT_EQ(g.size(), c.kept.size());
        for (std::size_t i = 0; i < g.size(); ++i) {
            EXPECT_EQ(g[i], of_sizes(c.sizes)[c.kept[i]]) << "cluster " << i;
        }
    }
}

TEST(Mapping, ClustersBecomeTheSortedPointsOfTheirTriplets) {
    const std::vector<triplet> triplets{make_triplet(3, 7, 9), make_triplet(7, 9, 12),
                                        make_triplet(9, 2, 5), make_triplet(12, 9, 40)};
    Group g{{0, 1}, {2}, {}, {3, 1}};
    cluster_triplets_to_points(triplets, g);
    // shared points appear once; a point may stay in several clusters
    EXPECT_EQ(g, (Group{{3, 7, 9, 12}, {2, 5, 9}, {}, {7, 9, 12, 40}}));

    Group empty;
    cluster_triplets_to_points(triplets, empty);
    EXPECT_TRUE(empty.empty());
}

}  // namespace

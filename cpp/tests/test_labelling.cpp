// Tests of point labelling: membership sets, and the separation of overlapping points.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "postprocess/labelling.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;
using Ids = std::set<std::size_t>;

// Each point's position in the cloud equals its index and its x coordinate, so the indices in a
// group below can be read directly as point numbers.
PointCloud cloud_of(std::size_t n) {
    PointCloud cloud;
    for (std::size_t i = 0; i < n; ++i) cloud.push_back(Point(static_cast<double>(i), 0.0, 0.0, i));
    return cloud;
}

std::vector<Ids> labels(const PointCloud& cloud) {
    std::vector<Ids> out;
    for (const Point& p : cloud) out.push_back(p.cluster_ids);
    return out;
}

}  // namespace

TEST(Labelling, MembershipSets) {
    PointCloud cloud = cloud_of(4);
    Group group = {{1, 1, 3}, {}, {3, 0}};
    add_clusters(cloud, group, false);
    // Point 1 is listed twice in cluster 0 but gets the number 0 once, and the empty cluster 1
    // still uses up its number, so {3, 0} is labelled 2.
    EXPECT_EQ(labels(cloud), (std::vector<Ids>{{2}, {0}, {}, {0, 2}}));
    EXPECT_EQ(group, (Group{{1, 1, 3}, {}, {3, 0}}));

    // The same group again changes nothing; another group accumulates.
    add_clusters(cloud, group, false);
    EXPECT_EQ(labels(cloud), (std::vector<Ids>{{2}, {0}, {}, {0, 2}}));
    Group other = {{}, {2}};
    add_clusters(cloud, other, false);
    EXPECT_EQ(labels(cloud), (std::vector<Ids>{{2}, {0}, {1}, {0, 2}}));
}

TEST(Labelling, EmptyGroupChangesNothing) {
    PointCloud cloud = cloud_of(3);
    cloud[1].cluster_ids = {4};
    Group group;
    add_clusters(cloud, group, true);
    EXPECT_TRUE(group.empty());
    EXPECT_EQ(labels(cloud), (std::vector<Ids>{{}, {4}, {}}));
}

TEST(Labelling, OverlapsMoveToClustersOfTheirOwn) {
    PointCloud cloud = cloud_of(10);
    Group group = {{0}, {4, 5, 7, 9}, {7, 8}, {9, 4, 6}};
    add_clusters(cloud, group, true);
    // Points 4 and 9 share the set {1, 3} and move together, while 7 with {1, 2} moves alone. The
    // old clusters keep their positions and the new ones are appended, {4, 9} first although {1,
    // 2} sorts before {1, 3}.
    EXPECT_EQ(group, (Group{{0}, {5}, {8}, {6}, {4, 9}, {7}}));
    // The labels still name the clusters the points were taken from, not the new positions 4 and
    // 5.
    EXPECT_EQ(cloud[4].cluster_ids, (Ids{1, 3}));
    EXPECT_EQ(cloud[9].cluster_ids, (Ids{1, 3}));
    EXPECT_EQ(cloud[7].cluster_ids, (Ids{1, 2}));
}

TEST(Labelling, ClusterOfOnlyOverlappingPointsStaysEmpty) {
    PointCloud cloud = cloud_of(3);
    Group group = {{0, 1, 2}, {1, 2}};
    add_clusters(cloud, group, true);
    // The emptied cluster 1 keeps its slot, so the numbers held by the points still match the
    // group.
    EXPECT_EQ(group, (Group{{0}, {}, {1, 2}}));
}

TEST(Labelling, StaleNumbersNameNoClusterOfThisGroup) {
    // Numbers left from an earlier, larger group are kept and not looked up.
    PointCloud cloud = cloud_of(2);
    cloud[0].cluster_ids = {7};
    Group group = {{0, 1}};
    add_clusters(cloud, group, true);
    // With {0, 7} point 0 holds two numbers and so counts as overlapping, though the group has a
    // single cluster.
    EXPECT_EQ(group, (Group{{1}, {0}}));
    EXPECT_EQ(cloud[0].cluster_ids, (Ids{0, 7}));
}

TEST(Labelling, IndexOutsideTheCloudIsRefused) {
    PointCloud cloud = cloud_of(2);
    // A cloud of two points has the indices 0 and 1, so 2 is the first one past its end.
    Group group = {{0, 2}};
    EXPECT_THROW(add_clusters(cloud, group, false), std::out_of_range);
}

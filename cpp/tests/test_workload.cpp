// The warning for requests far beyond what the cloud needs, and the triplet bound behind it.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/workload.h"

namespace {

QuorvelParameters with_kn(std::size_t k, std::size_t n) {
    QuorvelParameters p;
    p.k = k;
    p.n = n;
    return p;
}

TEST(Workload, TripletBoundCountsNeighbourPairsWithinTheCloud) {
    EXPECT_EQ(triplet_bound(350, with_kn(19, 2)), 700.0);
    EXPECT_EQ(triplet_bound(350, with_kn(200, 200)), 70000.0);
    // 11 neighbours at most on 12 points, 55 pairs of them
    EXPECT_EQ(triplet_bound(12, with_kn(1000, 1000)), 660.0);
    EXPECT_EQ(triplet_bound(2, with_kn(19, 2)), 0.0);
}

TEST(Workload, WarnsOnlyForManyTripletsPerPointAndALongClustering) {
    const std::string warning = workload_warning(350, with_kn(200, 200));
    EXPECT_EQ(warning.rfind("[quorvel] warning: n = 200 and k = 200 allow 70000 triplets on 350 "
                            "points, 2.4e+09 pairs to measure (about ",
                            0),
              0u)
        << warning;
    EXPECT_NE(warning.find("so many give many spurious curves"), std::string::npos) << warning;
    EXPECT_NE(workload_warning(350, with_kn(1000, 1000)).find("about "), std::string::npos);

    struct Quiet {
        std::size_t points, k, n;
    };
    const Quiet quiet[] = {
        {350, 19, 2},      // the defaults
        {1000000, 19, 2},  // a large cloud that needs its triplets
        {12, 1000, 1000},  // many per point, but few pairs
        {350, 200, 10},    // ten per point is still ordinary
        {100000, 19, 5},   // long but ordinary
    };
    for (const Quiet& q : quiet) {
        EXPECT_EQ(workload_warning(q.points, with_kn(q.k, q.n)), "")
            << q.points << " points, k " << q.k << ", n " << q.n;
    }
}

}  // namespace

// The distance work of the clustering stage: the packed metric against the Point arithmetic,
// the parallel matrix fill and the matrix-free single linkage against the serial matrix path
// bit for bit for 1, 2 and 3 threads, and the refusal of matrices beyond the memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "hclust/condensed_matrix.h"
#include "hclust/hclust.h"
#include "hclust/memory/memory_limit.h"
#include "hclust/single_linkage.h"
#include "hclust/triplet_stage/distance_fill.h"
#include "hclust/triplet_stage/triplet_clustering.h"
#include "hclust/triplet_stage/triplet_single_linkage.h"
#include "omp_threads.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;
const double nan = std::numeric_limits<double>::quiet_NaN();

// One thread has to come first: ComputeHc.SameResultForAnyThreadCount stores the result of that
// run and compares the later ones with it.
const int thread_counts[] = {1, 2, 3};

// Comparing bytes lets a NaN match an identical NaN and tells 0.0 from -0.0, neither of which ==
// on doubles does.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    // memcmp may not be handed the null data() of an empty vector
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

triplet make(const Point& centroid, const Point& axis) {
    triplet t;
    t.centroid = centroid;
    t.axis = axis;
    return t;
}

// The vector must not be zero, or the division 0 / 0 makes every component NaN.
Point unit(double x, double y, double z) {
    const double norm = std::sqrt(x * x + y * y + z * z);
    return Point(x / norm, y / norm, z / norm);
}

// Centroids on a coarse grid and axes from a handful of directions, two of them at right
// angles: many exactly equal distances, including the cap, so that tie rules decide. With
// nan_every > 0 every so many centroids are NaN.
std::vector<triplet> tied_triplets(std::size_t count, unsigned seed, std::size_t nan_every = 0) {
    std::mt19937 rng(seed);
    const Point axes[] = {unit(1, 0, 0), unit(0, 1, 0), unit(1, 1, 0), unit(-1, 0, 0),
                          unit(1, 2, 2)};
    std::vector<triplet> ts;
    for (std::size_t i = 0; i < count; ++i) {
        // Twelve grid positions times five axes allow at most 60 different triplets, so a set of
        // 700 is bound to hold exact duplicates.
        const Point c(static_cast<double>(rng() % 4), static_cast<double>(rng() % 3), 0.0);
        ts.push_back(make(c, axes[rng() % 5]));
        // The test for zero must come first, since it guards the modulo. With nan_every = 7 the
        // centroids 6, 13, 20 and so on become NaN; one bad coordinate is enough to spoil the
        // distances of that triplet.
        if (nan_every > 0 && i % nan_every == nan_every - 1) ts.back().centroid.x = nan;
    }
    return ts;
}

// Triplets scattered at random: distinct distances everywhere.
std::vector<triplet> random_triplets(std::size_t count, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<triplet> ts;
    for (std::size_t i = 0; i < count; ++i) {
        const Point c(normal(rng), normal(rng), normal(rng));
        ts.push_back(make(c, unit(normal(rng), normal(rng), normal(rng))));
    }
    return ts;
}

std::vector<TripletLine> lines_of(const std::vector<triplet>& ts) {
    std::vector<TripletLine> lines;
    for (const triplet& t : ts) lines.push_back(triplet_line(t));
    return lines;
}

// This is the reference the parallel fill and the matrix-free path are measured against. The cloud
// may be empty because the metric needs only the centroids and axes of the triplets.
std::vector<double> serial_matrix(const std::vector<triplet>& ts, double scale) {
    std::vector<double> matrix(condensed_size(ts.size()));
    ScaleTripletMetric metric(scale);
    calculate_distance_matrix(ts, PointCloud(), matrix.data(), metric);
    return matrix;
}

// For n triplets there are n - 1 merge steps: merge holds two entries for each step and height
// one.
struct Dendrogram {
    std::vector<int> merge;
    std::vector<double> height;
};

// The stored-matrix path of single linkage.
Dendrogram matrix_single_linkage(const std::vector<triplet>& ts, double scale) {
    const int n = static_cast<int>(ts.size());
    std::vector<double> matrix = serial_matrix(ts, scale);
    Dendrogram d{std::vector<int>(2 * (n - 1)), std::vector<double>(n - 1)};
    // Method code 0 is single linkage.
    hclust_fast(n, matrix.data(), 0, d.merge.data(), d.height.data());
    return d;
}

TEST(PackedMetric, SameBitsAsThePointArithmetic) {
    // the metric written out on Point operations, as the triplets hold them
    auto on_points = [](const triplet& t1, const triplet& t2, double scale) {
        const Point& c1 = t1.centroid;
        const Point& c2 = t2.centroid;
        const Point& u1 = t1.axis;
        const Point& u2 = t2.axis;
        const double f1 = u1 * (c1 - c2);
        // The projection f1 is taken with the sign turned, so adding f1 * u1 cancels the part of
        // c2 - c1 along the first line and leaves the perpendicular part. With c1 = 0, u1 = (1, 0,
        // 0) and c2 = (3, 4, 0), f1 is -3, the remainder is (0, 4, 0) and q1 is 16.
        const double q1 = ((c2 - c1) + f1 * u1).squared_norm();
        const double f2 = u2 * (c2 - c1);
        const double q2 = ((c1 - c2) + f2 * u2).squared_norm();
        double x = u1 * u2;
        // Rounding can push the product of two unit vectors just past 1 or -1, where acos would
        // return NaN. A product that is NaN fails all three comparisons and passes through to the
        // result.
        if (x > 1.0) {
            x = 1.0;
        } else if (x < -1.0) {
            x = -1.0;
        } else if (std::fabs(x) < 1e-8) {
            // The cap is returned at once, so neither the distance between the lines nor the scale
            // adds to it. This is what makes perpendicular pairs tie exactly.
            return 1e8;
        }
        // The fabs makes opposite directions count as parallel. The order of these operations is
        // part of the test, since regrouping them could change the last bit.
        return std::fabs(std::tan(std::acos(x))) + std::sqrt(std::max(q1, q2)) / scale;
    };
    std::vector<triplet> ts = random_triplets(150, 11);
    const std::vector<triplet> tied = tied_triplets(50, 12, 7);
    ts.insert(ts.end(), tied.begin(), tied.end());
    // The far centroid gives squares near 1e300, still finite. Its axis has a product of 1e-9 with
    // the y axis, which is not zero but lies under the threshold of the cap.
    ts.push_back(make(Point(1e150, -3, 2), unit(1, 1e-9, 0)));
    const ScaleTripletMetric metric(0.37);
    for (std::size_t i = 0; i < ts.size(); ++i) {
        // All ordered pairs are tried, including a triplet with itself, so the two sides of the
        // metric are each exercised with every input.
        for (std::size_t j = 0; j < ts.size(); ++j) {
            const double expected = on_points(ts[i], ts[j], 0.37);
            const double got = metric(triplet_line(ts[i]), triplet_line(ts[j]));
            ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << i << ", " << j;
        }
    }
}

TEST(DistanceFill, SameBitsAsTheSerialFillForAnyThreadCount) {
    // 2999 triplets make more than one block, with a block boundary inside a row
    for (const std::size_t count : {2u, 3u, 130u, 2999u}) {
        // The small sets bring ties, and at 130 triplets also NaN; the large one brings distinct
        // distances, where a value written to the wrong place would show.
        const std::vector<triplet> ts =
            count < 200 ? tied_triplets(count, 5, 9) : random_triplets(count, 5);
        const std::vector<double> expected = serial_matrix(ts, 0.2);
        for (const int threads : thread_counts) {
            Threads use(threads);
            // A fresh matrix for each thread count keeps entries from an earlier run from hiding
            // ones that were not written.
            std::vector<double> matrix(expected.size());
            fill_distance_matrix(lines_of(ts), ScaleTripletMetric(0.2), matrix.data());
            EXPECT_TRUE(same_bits(matrix, expected))
                << count << " triplets, " << threads << " threads";
        }
    }
}

TEST(SingleLinkageSteps, ParallelScansChooseAsTheSerialScan) {
    // few distinct values and NaN among them: ties and missing edges decide every step
    std::mt19937 rng(17);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 2 + static_cast<int>(rng() % 60);
        const int levels = 1 + static_cast<int>(rng() % 4);
        std::vector<double> matrix(condensed_size(n));
        // About one entry in nine is NaN and the others are whole numbers below levels. With
        // levels = 1 all finite distances are 0, so the choice rests on the tie rule alone.
        for (double& v : matrix) v = rng() % 9 == 0 ? nan : static_cast<double>(rng() % levels);
        const CondensedDistance dist{matrix.data(), static_cast<std::size_t>(n)};
        cluster_result serial(n);
        single_linkage(n, dist, serial);
        for (const int threads : thread_counts) {
            Threads use(threads);
            cluster_result parallel(n);
            single_linkage(n, dist, parallel, 1);
            ASSERT_EQ(parallel.size(), serial.size());
            for (std::size_t s = 0; s < serial.size(); ++s) {
                ASSERT_EQ(parallel[s].cluster_a, serial[s].cluster_a)
                    << "trial " << trial << ", step " << s;
                ASSERT_EQ(parallel[s].cluster_b, serial[s].cluster_b)
                    << "trial " << trial << ", step " << s;
                // Compared by value, not by bits: a NaN distance would fail even against itself,
                // so this also demands that no step reports one.
                ASSERT_EQ(parallel[s].distance, serial[s].distance)
                    << "trial " << trial << ", step " << s;
            }
        }
    }
}

TEST(TripletSingleLinkage, SameDendrogramAsTheMatrixPath) {
    const struct {
        const char* what;
        std::vector<triplet> triplets;
    } cases[] = {
        {"scattered", random_triplets(1500, 21)},
        {"tied", tied_triplets(700, 22)},
        {"tied with NaN", tied_triplets(700, 23, 11)},
        {"one", random_triplets(1, 24)},
        {"two", random_triplets(2, 25)},
    };
    for (const auto& c : cases) {
        const Dendrogram expected = matrix_single_linkage(c.triplets, 0.05);
        for (const int threads : thread_counts) {
            Threads use(threads);
            const std::size_t n = c.triplets.size();
            Dendrogram got{std::vector<int>(2 * (n - 1)), std::vector<double>(n - 1)};
            triplet_single_linkage(lines_of(c.triplets), ScaleTripletMetric(0.05), got.merge.data(),
                                   got.height.data());
            EXPECT_EQ(got.merge, expected.merge) << c.what << ", " << threads << " threads";
            EXPECT_TRUE(same_bits(got.height, expected.height))
                << c.what << ", " << threads << " threads";
            // through the spanning tree, whatever the size (the tied cases: mostly ties, more
            // than it keeps, so it may hand them to the scan)
            PrunedLinkageOptions tree;
            tree.tree_from = 0;
            tree.tree_work = 0.0;
            Dendrogram via{std::vector<int>(2 * (n - 1)), std::vector<double>(n - 1)};
            triplet_single_linkage(lines_of(c.triplets), ScaleTripletMetric(0.05), via.merge.data(),
                                   via.height.data(), tree);
            EXPECT_EQ(via.merge, expected.merge) << c.what << ", tree, " << threads << " threads";
            EXPECT_TRUE(same_bits(via.height, expected.height))
                << c.what << ", tree, " << threads << " threads";
        }
    }
}

// The automatic cut scanned one candidate at a time: (number of clusters, cut distance).
std::pair<std::size_t, double> transcribed_automatic_cut(const std::vector<double>& h) {
    const std::size_t m = h.size();
    // No heights means a single triplet, which is one cluster by itself.
    if (m == 0) return {1, 0.0};
    // Only jumps in the upper half of the heights are considered. With one height, i = 0 has no
    // predecessor and is skipped, so the fallback below the loop applies.
    for (std::size_t i = m / 2; i < m; ++i) {
        if (i == 0) continue;
        const double s = sd(h.data(), i + 1);
        // A jump must exceed twice the deviation of all heights up to and including h[i]; a step
        // from zero to at most 1e-8 does not count. For seven heights of 1 and then 10, the first
        // hit is i = 7 with m = 8. Seven merges are kept, which leaves 8 + 1 - 7 = 2 clusters, cut
        // halfway at 5.5.
        if ((h[i - 1] > 0 || h[i] > 1e-8) && h[i] > h[i - 1] + (s + s))
            return {m + 1 - i, (h[i - 1] + h[i]) * 0.5};
    }
    // Without a clear jump everything stays in one cluster, and the last height is reported as the
    // cut.
    return {1, h[m - 1]};
}

TEST(ComputeHc, SameResultForAnyThreadCount) {
    // noisy lines: a realistic mix of near and far triplets
    std::mt19937_64 rng(31);
    std::normal_distribution<double> noise(0.0, 0.001);
    std::uniform_real_distribution<double> along(0.0, 1.0);
    PointCloud cloud;
    for (int line = 0; line < 4; ++line) {
        for (int i = 0; i < 150; ++i) {
            const double s = along(rng);
            // The four lines start 0.5 apart and their slopes run from -0.3 to 0.3, so the gaps
            // widen along x and the lines never cross.
            cloud.push_back(Point(s + noise(rng), 0.5 * line + s * (line - 1.5) * 0.2 + noise(rng),
                                  0.0, cloud.size()));
        }
    }
    std::vector<triplet> ts;
    generate_triplets(cloud, ts, 19, 2, 0.03);
    // Guards the rest of the test against passing on too few triplets to mean anything.
    ASSERT_GT(ts.size(), 400u);

    for (const Linkage linkage : {SINGLE, COMPLETE, AVERAGE}) {
        Group first_clusters;
        double first_t = 0.0;
        std::vector<double> first_cdist;
        for (const int threads : thread_counts) {
            Threads use(threads);
            Group clusters;
            double t = 0.0;
            std::vector<double> cdist;
            compute_hc(cloud, clusters, ts, 0.03, 0.0, true, 0.0, false, linkage, &t, &cdist);
            // The expected cut is worked out from the heights compute_hc itself returned, so this
            // checks the cut separately from the clustering.
            const auto expected_cut = transcribed_automatic_cut(cdist);
            EXPECT_EQ(clusters.size(), expected_cut.first) << "linkage " << linkage;
            EXPECT_EQ(t, expected_cut.second) << "linkage " << linkage;
            if (threads == 1) {
                first_clusters = clusters;
                first_t = t;
                first_cdist = cdist;
                if (linkage == SINGLE) {
                    // Ties the heights of single linkage to the stored-matrix path as well, not
                    // only to its own run with one thread.
                    EXPECT_TRUE(same_bits(cdist, matrix_single_linkage(ts, 0.03).height));
                }
            } else {
                EXPECT_EQ(clusters, first_clusters)
                    << "linkage " << linkage << ", " << threads << " threads";
                EXPECT_EQ(t, first_t) << "linkage " << linkage << ", " << threads << " threads";
                EXPECT_TRUE(same_bits(cdist, first_cdist))
                    << "linkage " << linkage << ", " << threads << " threads";
            }
        }
        // More than one cluster shows that the cut found a jump; had it fallen back to one
        // cluster, the comparisons above would prove little.
        EXPECT_GT(first_clusters.size(), 1u) << "linkage " << linkage;
    }
}

TEST(AutomaticCut, DeviationsOfPrefixesHaveTheBitsOfSd) {
    std::mt19937_64 rng(51);
    std::exponential_distribution<double> spread(3.0);
    std::vector<double> heights(9000);
    double h = 0.0;
    // A running sum of non-negative steps gives ascending values, like the heights of a
    // dendrogram.
    for (double& v : heights) v = h += spread(rng);
    // The squares of 1e300 overflow and the NaN spoils each prefix that reaches it, so the special
    // values have to come out the same too.
    std::vector<double> odd = {1.0, 1e300, -1e300, 0.5, nan, 2.0, 3.0, 1e-300, 4.0};
    const struct {
        const std::vector<double>* values;
        std::size_t first;
        std::size_t how_many;
    } cases[] = {
        {&heights, 1, 1},       {&heights, 2, 3}, {&heights, 4500, 7}, {&heights, 4000, 256},
        {&heights, 8000, 1000}, {&odd, 1, 9},     {&odd, 3, 2},
    };
    for (const auto& c : cases) {
        for (const int threads : thread_counts) {
            Threads use(threads);
            // A deviation is never negative, so a slot still holding -1 was not written.
            std::vector<double> got(c.how_many, -1.0);
            sds_of_prefixes(c.values->data(), c.first, c.how_many, got.data());
            for (std::size_t b = 0; b < c.how_many; ++b) {
                // Slot b belongs to the prefix of first + b values, so first + how_many - 1 must
                // not exceed the length: 8000 + 999 = 8999 of 9000 values.
                const double expected = sd(c.values->data(), c.first + b);
                ASSERT_EQ(std::memcmp(&got[b], &expected, sizeof expected), 0)
                    << "first " << c.first << ", b " << b << ", " << threads << " threads";
            }
        }
    }
}

// Makes available_memory() report a fake figure for the enclosing scope.
struct FakeMemory {
    explicit FakeMemory(std::uint64_t bytes) { set_available_memory_for_testing(bytes); }
    // Zero ends the override. It does not bring back an earlier fake, so of two nested ones the
    // inner ends both.
    ~FakeMemory() { set_available_memory_for_testing(0); }
};

TEST(MemoryLimit, MatrixBeyondTheAvailableMemoryIsRefusedBeforeAllocation) {
    // This must come before the fake figure is set, as it checks the reading of the real machine.
    EXPECT_GT(available_memory(), 0u);

    const std::vector<triplet> ts = random_triplets(1000, 41);  // 499,500 doubles: 4.0 MB
    FakeMemory limit(1000000);
    for (const Linkage linkage : {COMPLETE, AVERAGE}) {
        // The outputs start with recognisable values, so the checks after the refusal can show
        // that none of them was touched.
        Group clusters{{9}};
        double t = -99.0;
        std::vector<double> cdist{-99.0};
        try {
            compute_hc(PointCloud(), clusters, ts, 0.1, 0.0, true, 0.0, false, linkage, &t, &cdist);
            ADD_FAILURE() << "no refusal";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("[quorvel] clustering 1000 triplets with ") +
                          linkage_name(linkage) +
                          " linkage needs 4.0 MB for the distance matrix; this machine has 1.0 MB "
                          "available");
        }
        EXPECT_EQ(clusters, (Group{{9}}));
        EXPECT_EQ(t, -99.0);
        EXPECT_EQ(cdist, (std::vector<double>{-99.0}));
    }
    // single linkage stores no matrix and is not limited
    Group clusters;
    // Null is accepted for the cut distance and the heights when the caller does not want them.
    compute_hc(PointCloud(), clusters, ts, 0.1, 0.0, true, 0.0, false, SINGLE, nullptr, nullptr);
    EXPECT_FALSE(clusters.empty());
}

TEST(MemoryLimit, NamesTheMemoryInGigabytes) {
    FakeMemory limit(23400000000u);
    try {
        // 150000 * 149999 / 2 doubles of 8 bytes are 89,999,400,000 bytes, shown as 90.0 GB in
        // decimal units. The pair count is beyond 32 bits, so it has to be computed in a wider
        // type.
        require_matrix_fits(150000, COMPLETE);
        ADD_FAILURE() << "no refusal";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "[quorvel] clustering 150000 triplets with complete linkage needs 90.0 GB "
                     "for the distance matrix; this machine has 23.4 GB available");
    }
    // exactly what is available still fits: 100 triplets are 39,600 bytes
    FakeMemory exact(39600);
    EXPECT_NO_THROW(require_matrix_fits(100, AVERAGE));
    // One triplet more means 5050 doubles, or 40,400 bytes, which is over the limit of 39,600.
    EXPECT_THROW(require_matrix_fits(101, AVERAGE), std::invalid_argument);
}

}  // namespace

// The pruned single linkage of triplets against the plain one, bit for bit: every kernel the
// CPU has, 1 and 2 threads, steps split into small chunks, and the path through the spanning
// tree; a table of cases made to break the bounds; and the accuracy of acos and tan that the
// bounds' margins assume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "hclust/triplet_stage/triplet_single_linkage.h"
#include "omp_threads.h"
#include "pipeline/curve_run.h"
#include "pipeline/stages.h"
#include "reference/plain_triplet_single_linkage.h"
#include "triplets/triplet.h"

namespace {

// Runs the pruned linkage and a plain reference on the same lines and demands equal merges and
// equal height bits. Generators supply realistic, random and deliberately awkward lines; the
// reference is computed once per input and compared with the pruned run for each combination of
// kernel, thread count and chunking. Further tests check that pruning really saves work, that an
// environment variable selects the kernel, and that acos and tan are as accurate as the bounds
// need.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Joining n lines takes n - 1 steps, with two ints in merge and one height per step: three lines
// give 4 ints and 2 heights.
struct Dendrogram {
    std::vector<int> merge;
    std::vector<double> height;
};

// Needs at least one line, because n - 1 is unsigned and would wrap for an empty input. The
// buffers are sized here since the linkage receives only raw pointers.
Dendrogram plain(const std::vector<TripletLine>& lines, double scale) {
    const std::size_t n = lines.size();
    Dendrogram d{std::vector<int>(2 * (n - 1)), std::vector<double>(n - 1)};
    reference::plain_triplet_single_linkage(lines, ScaleTripletMetric(scale), d.merge.data(),
                                            d.height.data());
    return d;
}

Dendrogram pruned(const std::vector<TripletLine>& lines, double scale,
                  const PrunedLinkageOptions& options, PrunedLinkageStats* stats = nullptr) {
    const std::size_t n = lines.size();
    Dendrogram d{std::vector<int>(2 * (n - 1)), std::vector<double>(n - 1)};
    triplet_single_linkage(lines, ScaleTripletMetric(scale), d.merge.data(), d.height.data(),
                           options, stats);
    return d;
}

// Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while a NaN matches a NaN with the
// same bits. The sizes are checked first so that memcmp stays within both buffers, and empty
// vectors skip it because their data pointers may be null.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Keeps the order scalar, sse2, avx2, avx512. The environment test relies on it when it takes the
// last entry as the expected automatic choice.
std::vector<FilterKernel> kernels_here() {
    std::vector<FilterKernel> ks;
    for (const FilterKernel k :
         {FilterKernel::scalar, FilterKernel::sse2, FilterKernel::avx2, FilterKernel::avx512}) {
        if (filter_kernel_available(k)) ks.push_back(k);
    }
    return ks;
}

enum class Tree { taken, refused, either };

// The path through the spanning tree, forced at any size, with 1, 2 and 3 threads and with
// leaves of one line and of many (every subtree bound at work, or hardly any).
void expect_tree_same_as(const Dendrogram& expected, const std::vector<TripletLine>& lines,
                         double scale, const std::string& what, Tree tree) {
    for (const int threads : {1, 2, 3}) {
        for (const std::size_t leaf : {std::size_t(1), std::size_t(16)}) {
            Threads use(threads);
            PrunedLinkageOptions options;
            options.tree_from = 0;
            options.tree_work = 0.0;
            options.leaf_size = leaf;
            PrunedLinkageStats stats;
            const Dendrogram got = pruned(lines, scale, options, &stats);
            const std::string where = what + ", tree, " + std::to_string(threads) +
                                      " threads, leaves of " + std::to_string(leaf);
            EXPECT_EQ(got.merge, expected.merge) << where;
            EXPECT_TRUE(same_bits(got.height, expected.height)) << where;
            if (lines.size() > 1 && tree != Tree::either)
                EXPECT_EQ(stats.from_tree, tree == Tree::taken) << where;
        }
    }
}

// Every kernel, 1 and 2 threads, default chunking and chunks small enough that two threads
// share every step of more than 64 live vertices; and the spanning tree.
void expect_same_as_plain(const std::vector<TripletLine>& lines, double scale,
                          const std::string& what, Tree tree = Tree::either) {
    const Dendrogram expected = plain(lines, scale);
    expect_tree_same_as(expected, lines, scale, what, tree);
    for (const FilterKernel kernel : kernels_here()) {
        for (const int threads : {1, 2}) {
            for (const bool small_chunks : {false, true}) {
                Threads use(threads);
                PrunedLinkageOptions options;
                options.kernel = kernel;
                options.tree_from = static_cast<std::size_t>(-1);
                if (small_chunks) {
                    options.parallel_from = 64;
                    options.min_chunk = 13;
                }
                const Dendrogram got = pruned(lines, scale, options);
                const std::string where = what + ", " + filter_kernel_name(kernel) + ", " +
                                          std::to_string(threads) + " threads" +
                                          (small_chunks ? ", small chunks" : "");
                EXPECT_EQ(got.merge, expected.merge) << where;
                EXPECT_TRUE(same_bits(got.height, expected.height)) << where;
            }
        }
    }
}

// With normalise false the direction is stored exactly as given, which the cases around the cap
// need. Otherwise it is divided by its length, so it must not be zero.
TripletLine line(double cx, double cy, double cz, double ux, double uy, double uz,
                 bool normalise = true) {
    if (normalise) {
        const double norm = std::sqrt(ux * ux + uy * uy + uz * uz);
        ux /= norm;
        uy /= norm;
        uz /= norm;
    }
    return TripletLine{cx, cy, cz, ux, uy, uz};
}

// Triplets of noisy 3-D curves with some scattered points: what the clustering meets.
std::vector<TripletLine> cloud_triplets(std::size_t points, unsigned seed) {
    // The seed fixes the generator, but the standard distributions may give other numbers in
    // another library. That does no harm, as both linkages get the same lines.
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.002);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PointCloud cloud;
    for (std::size_t i = 0; i < points; ++i) {
        const double t = unit(rng);
        // The scatter test comes first, so one point in ten is scattered even where i % 3 would
        // pick a curve: i = 9 is scatter, not a point of the straight line. The others alternate
        // between a line, a helix and a bent curve.
        const Point p = i % 10 == 9  ? Point(unit(rng), unit(rng), unit(rng))
                        : i % 3 == 0 ? Point(t, 0.3 + 0.1 * t, 0.5)
                        : i % 3 == 1
                            ? Point(0.5 + 0.3 * std::cos(6 * t), 0.5 + 0.3 * std::sin(6 * t), t)
                            : Point(t, 0.8 - 0.5 * t * t, 0.2 + 0.05 * std::sin(9 * t));
        cloud.push_back(Point(p.x + noise(rng), p.y + noise(rng), p.z + noise(rng), i));
    }
    std::vector<triplet> ts;
    generate_triplets(cloud, ts, 19, 2, 0.03);
    std::vector<TripletLine> lines;
    for (const triplet& t : ts) lines.push_back(triplet_line(t));
    return lines;
}

// Triplets as the pipeline makes them: the cloud smoothed with the front ends' defaults first.
// Points whose neighbourhoods coincide are smoothed onto one place, so identical triplets and
// merges at height 0 come in numbers.
std::vector<TripletLine> pipeline_triplets(const PointCloud& cloud) {
    QuorvelParameters used = front_end_parameters();
    make_lengths_absolute(cloud, used, false);
    const FormedTriplets formed = formed_triplets(cloud, used);
    std::vector<TripletLine> lines;
    for (const triplet& t : formed.triplets) lines.push_back(triplet_line(t));
    return lines;
}

// Crossing and curved lines in a square with uniform noise (2-D), or tracks from a vertex in a
// box with noise (3-D).
PointCloud seeded_cloud(std::size_t points, unsigned seed, bool three_d) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    PointCloud cloud;
    double d[8][3];
    for (auto& v : d) {
        for (double& c : v) c = normal(rng);
        if (!three_d) v[2] = 0.0;
        const double norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double& c : v) c /= norm;
    }
    for (std::size_t i = 0; i < points; ++i) {
        double x = 0, y = 0, z = 0;
        if (i % 5 == 4) {
            x = 30 * unit(rng);
            y = 30 * unit(rng);
            z = three_d ? 30 * unit(rng) : 0.0;
        } else {
            const auto* v = d[i % 8];
            const double t = 15 * unit(rng), bend = i % 2 == 0 ? 0.0 : 0.01 * t * t;
            x = 15 + t * v[0] + bend * v[1] + 0.05 * normal(rng);
            y = 15 + t * v[1] - bend * v[0] + 0.05 * normal(rng);
            z = three_d ? 15 + t * v[2] + 0.05 * normal(rng) : 0.0;
        }
        cloud.push_back(Point(x, y, z, i));
    }
    return cloud;
}

std::vector<TripletLine> random_lines(std::size_t count, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<TripletLine> lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines.push_back(
            line(normal(rng), normal(rng), normal(rng), normal(rng), normal(rng), normal(rng)));
    }
    return lines;
}

TEST(PrunedSingleLinkage, SameDendrogramAsThePlainScan) {
    const std::vector<TripletLine> realistic = cloud_triplets(1500, 3);
    ASSERT_GT(realistic.size(), 2000u);
    expect_same_as_plain(realistic, 0.01, "cloud", Tree::taken);
    expect_same_as_plain(random_lines(1200, 4), 0.05, "random", Tree::taken);
    expect_same_as_plain(random_lines(1, 5), 0.05, "one");
    expect_same_as_plain(random_lines(2, 6), 0.05, "two");
    expect_same_as_plain(random_lines(3, 7), 0.05, "three");
}

// The pipeline's own triplets, ties at 0 and all, on seeded clouds in 2-D and 3-D: the tree
// must take them and give the scan's tables.
TEST(PrunedSingleLinkage, TreeGivesTheScansTablesOnSeededClouds) {
    for (const bool three_d : {false, true}) {
        for (const unsigned seed : {41u, 42u, 43u}) {
            const PointCloud cloud = seeded_cloud(1200 + 300 * (seed % 7), seed, three_d);
            const std::vector<TripletLine> lines = pipeline_triplets(cloud);
            ASSERT_GT(lines.size(), 1000u);
            const std::string what =
                std::string(three_d ? "3-D" : "2-D") + " cloud, seed " + std::to_string(seed);
            // the pipeline's scale, 0.3 dNN
            QuorvelParameters used = front_end_parameters();
            make_lengths_absolute(cloud, used, false);
            const Dendrogram scan = plain(lines, used.s);
            std::vector<double> sorted = scan.height;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_NE(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
                << what << ": no tie to test";
            expect_tree_same_as(scan, lines, used.s, what, Tree::taken);
        }
    }
}

TEST(PrunedSingleLinkage, SkipsAlmostEveryPairOfACloud) {
    const std::vector<TripletLine> lines = cloud_triplets(1500, 8);
    for (const FilterKernel kernel : kernels_here()) {
        PrunedLinkageOptions options;
        options.kernel = kernel;
        PrunedLinkageStats stats;
        pruned(lines, 0.01, options, &stats);
        // Counts each unordered pair once, skipped or not: 2000 lines make 1999000 pairs.
        EXPECT_EQ(stats.pairs, lines.size() * (lines.size() - 1) / 2);
        // Equal dendrograms cannot show that pruning works, since computing every pair gives them
        // too. This limit fails once 5 percent or more of the pairs need an exact distance.
        EXPECT_LT(static_cast<double>(stats.exact), 0.05 * static_cast<double>(stats.pairs))
            << filter_kernel_name(kernel);
    }
}

// On an exact line most distances are exactly 0, and a vertex at 0 from the tree can come no
// nearer: it is settled for good. The triplets that run the other way wait at the distance of
// antiparallel axes, |tan(acos(-1))|, which no member more than 90 degrees off can lower.
// Every pair went to the metric before (here 4.5 million; 2.3 million with the first rule
// alone, 77,000 with both).
TEST(PrunedSingleLinkage, SettlesVerticesAtZeroForGood) {
    PointCloud cloud;
    for (std::size_t i = 0; i < 1500; ++i)
        cloud.push_back(Point(static_cast<double>(i), static_cast<double>(i) + 1500.0, 0.0, i));
    std::vector<triplet> ts;
    generate_triplets(cloud, ts, 13, 2, 0.03);
    std::vector<TripletLine> lines;
    for (const triplet& t : ts) lines.push_back(triplet_line(t));
    expect_same_as_plain(lines, 0.3, "exact line");
    // the same with an axis off unit norm in every tenth, where no bound holds
    std::vector<TripletLine> unsafe = lines;
    for (std::size_t i = 0; i < unsafe.size(); i += 10) unsafe[i].ux *= 1.0 + 1e-9;
    expect_same_as_plain(unsafe, 0.3, "exact line, some axes off unit norm");
    for (const FilterKernel kernel : kernels_here()) {
        PrunedLinkageOptions options;
        options.kernel = kernel;
        PrunedLinkageStats stats;
        pruned(lines, 0.3, options, &stats);
        EXPECT_LT(static_cast<double>(stats.exact), 0.05 * static_cast<double>(stats.pairs))
            << filter_kernel_name(kernel);
    }
}

TEST(PrunedSingleLinkage, AdversarialCasesMatchThePlainScan) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);

    // exact ties everywhere: the first index must win
    std::vector<TripletLine> duplicates;
    for (const TripletLine& l : random_lines(60, 12)) {
        for (int copy = 0; copy < 5; ++copy) duplicates.push_back(l);
    }
    // two perpendicular axis families: the 1e8 cap, and distances above it far apart
    std::vector<TripletLine> perpendicular;
    for (int i = 0; i < 400; ++i) {
        const double spread = i % 2 == 0 ? 1.0 : 1e7;
        perpendicular.push_back(i % 4 < 2
                                    ? line(spread * unit(rng), spread * unit(rng), 0, 1, 0, 0)
                                    : line(spread * unit(rng), spread * unit(rng), 0, 0, 1, 0));
    }
    // NaN coordinates: no edge from those, the +inf heights, the first-live fallback
    std::vector<TripletLine> with_nan = random_lines(300, 13);
    for (std::size_t i = 0; i < with_nan.size(); i += 23) with_nan[i].cx = nan;
    with_nan[0].cy = nan;
    std::vector<TripletLine> all_nan = random_lines(80, 14);
    for (TripletLine& l : all_nan) l.uz = nan;
    // axes off unit norm: bounds off for those vertices
    std::vector<TripletLine> not_unit = random_lines(400, 15);
    for (std::size_t i = 0; i < not_unit.size(); i += 3) {
        const double f = i % 2 == 0 ? 1.0 + 1e-6 : 1.0 - 1e-11;
        not_unit[i].ux *= f;
        not_unit[i].uy *= f;
        not_unit[i].uz *= f;
    }
    // parallel and nearly parallel lines at offsets 1e-12 apart: new distances within 1e-12
    // of the old ones on both sides
    std::vector<TripletLine> near_misses;
    for (int i = 0; i < 500; ++i) {
        const double offset = static_cast<double>(i % 5) +
                              1e-12 * static_cast<double>(static_cast<int>(rng() % 5) - 2);
        const double tilt = i % 3 == 0 ? 0.0 : 1e-12 * static_cast<double>(rng() % 7);
        near_misses.push_back(
            line(10 * unit(rng), offset, 1e-13 * static_cast<double>(rng() % 3), 1, tilt, 0));
    }
    // axes at |x| just around 1e-8: on either side of the cap
    std::vector<TripletLine> around_cap;
    for (int i = 0; i < 300; ++i) {
        const double x = 1e-8 * (1.0 + 1e-9 * static_cast<double>(static_cast<int>(rng() % 9) - 4));
        around_cap.push_back(
            i % 2 == 0 ? line(unit(rng), unit(rng), unit(rng), 1, 0, 0)
                       : line(unit(rng), unit(rng), unit(rng), x, std::sqrt(1 - x * x), 0, false));
    }
    // lines along the axes through integer points: distinct lines at distance exactly 0, in
    // cliques too large to keep every tie
    std::vector<TripletLine> grid;
    for (int i = 0; i < 600; ++i) {
        const int a = static_cast<int>(rng() % 6), b = static_cast<int>(rng() % 40);
        grid.push_back(i % 3 == 0   ? line(b, a, 0, 1, 0, 0)
                       : i % 3 == 1 ? line(a, b, 0, 0, 1, 0)
                                    : line(a, a, b, 0, 0, 1));
    }
    // a realistic cloud with every seventh triplet twice: ties across merges of every height
    std::vector<TripletLine> twins;
    for (const TripletLine& l : cloud_triplets(900, 16)) {
        twins.push_back(l);
        if (twins.size() % 7 == 0) twins.push_back(l);
    }
    // an infinite coordinate, and a cloud so wide for its scale that distances overflow
    std::vector<TripletLine> with_inf = random_lines(300, 17);
    with_inf[40].cy = INFINITY;
    std::vector<TripletLine> wide = random_lines(300, 18);
    for (TripletLine& l : wide) {
        l.cx *= 1e149;
        l.cy *= 1e149;
    }
    const struct {
        const char* what;
        const std::vector<TripletLine>* lines;
        double scale;
        Tree tree;
    } cases[] = {
        {"duplicates", &duplicates, 0.05, Tree::taken},
        {"perpendicular", &perpendicular, 0.05, Tree::either},
        {"perpendicular, small scale", &perpendicular, 1e-3, Tree::either},
        {"NaN coordinates", &with_nan, 0.05, Tree::refused},
        {"all NaN", &all_nan, 0.05, Tree::refused},
        {"axes off unit norm", &not_unit, 0.05, Tree::refused},
        {"near misses", &near_misses, 1.0, Tree::either},
        {"near misses, small scale", &near_misses, 1e-9, Tree::either},
        {"around the cap", &around_cap, 0.3, Tree::either},
        {"grid", &grid, 0.5, Tree::either},
        {"twins", &twins, 0.01, Tree::taken},
        {"an infinite coordinate", &with_inf, 0.05, Tree::refused},
        {"overflowing distances", &wide, 1e-160, Tree::refused},
    };
    for (const auto& c : cases) expect_same_as_plain(*c.lines, c.scale, c.what, c.tree);
}

TEST(FilterKernel, ForcedByTheEnvironment) {
    const char* saved = std::getenv("QUORVEL_KERNEL");
    // The value is copied at once, because later setenv and unsetenv calls may invalidate the
    // pointer from getenv. After that, saved serves only to tell unset from set.
    const std::string before = saved ? saved : "";
    unsetenv("QUORVEL_KERNEL");
    const FilterKernel best = chosen_filter_kernel();
    EXPECT_EQ(best, kernels_here().back());
    for (const FilterKernel k : kernels_here()) {
        setenv("QUORVEL_KERNEL", filter_kernel_name(k), 1);
        EXPECT_EQ(chosen_filter_kernel(), k);
    }
    setenv("QUORVEL_KERNEL", "avx1024", 1);
    try {
        chosen_filter_kernel();
        // ADD_FAILURE lets the test go on, so the variable is still restored below; FAIL would
        // return before that.
        ADD_FAILURE() << "no refusal";
    } catch (const std::invalid_argument& e) {
        // rfind with position 0 tests for a prefix. The rest of the message is left open because
        // the kernels on offer depend on the CPU.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "[quorvel] QUORVEL_KERNEL is 'avx1024'; this machine offers scalar", 0),
                  0u)
            << e.what();
    }
    if (saved) {
        setenv("QUORVEL_KERNEL", before.c_str(), 1);
    } else {
        unsetenv("QUORVEL_KERNEL");
    }
}

// The bounds allow 16 ulps of error in acos and tan; glibc documents 1. Checked against long
// double where the bounds are tightest: near ±1 and where the dot product nears 1e-8.
TEST(LibmAccuracy, AcosAndTanWithinTheAssumedUlps) {
    if (LDBL_MANT_DIG <= DBL_MANT_DIG) GTEST_SKIP() << "long double is no wider than double here";
    // Measures the error in steps between neighbouring doubles at the exact value: near 1 a step
    // is 2^-52, so an error of 2^-53 counts as 0.5. The difference is taken in long double, since
    // rounding first would hide errors below one step.
    auto ulps = [](double got, long double exact) {
        const double e = static_cast<double>(exact);
        const double ulp = std::nextafter(std::fabs(e), INFINITY) - std::fabs(e);
        return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
    };
    std::mt19937_64 rng(21);
    double worst_acos = 0.0, worst_tan = 0.0;
    auto check = [&](double x) {
        worst_acos =
            std::max(worst_acos, ulps(std::acos(x), std::acos(static_cast<long double>(x))));
        // tan is judged at the angle already rounded to double, so the error of acos is not
        // charged to it.
        const double y = std::acos(x);
        if (y != 0.0)
            worst_tan =
                std::max(worst_tan, ulps(std::tan(y), std::tan(static_cast<long double>(y))));
    };
    for (int i = 0; i < 200000; ++i) {
        // Doubles just below 1 are 2^-53 apart, so each k names one of them exactly, and k = 0
        // tests 1 and -1 themselves.
        const double k = static_cast<double>(rng() % 2000000);
        check(1.0 - k * 0x1p-53);
        check(-1.0 + k * 0x1p-53);
        // ldexp gives a fraction below 0.954, so small lies between 1e-8 and about 1.954e-8.
        const double small = 1e-8 * (1.0 + std::ldexp(static_cast<double>(rng() % 1000000), -20));
        check(small);
        check(-small);
        // The shift leaves 53 random bits, which fill a double in [0, 1) without rounding.
        check(std::ldexp(static_cast<double>(rng() >> 11), -53));
    }
    EXPECT_LE(worst_acos, 16.0);
    EXPECT_LE(worst_tan, 16.0);
}

}  // namespace

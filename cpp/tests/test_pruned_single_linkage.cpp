// The pruned single linkage of triplets against the plain one, bit for bit: every kernel the
// CPU has, 1 and 2 threads, steps split into small chunks; a table of cases made to break the
// bounds; and the accuracy of acos and tan that the bounds' margins assume.
#include <gtest/gtest.h>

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

// Every kernel, 1 and 2 threads, default chunking and chunks small enough that two threads
// share every step of more than 64 live vertices.
void expect_same_as_plain(const std::vector<TripletLine>& lines, double scale,
                          const std::string& what) {
    const Dendrogram expected = plain(lines, scale);
    for (const FilterKernel kernel : kernels_here()) {
        for (const int threads : {1, 2}) {
            for (const bool small_chunks : {false, true}) {
                Threads use(threads);
                PrunedLinkageOptions options;
                options.kernel = kernel;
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
    // Guards against a generator that yields too few triplets, which would make the comparison
    // pass without testing much.
    ASSERT_GT(realistic.size(), 2000u);
    expect_same_as_plain(realistic, 0.01, "cloud");
    expect_same_as_plain(random_lines(1200, 4), 0.05, "random");
    // The smallest inputs: one line has no merge at all, so both results are empty, and two lines
    // have a single merge.
    expect_same_as_plain(random_lines(1, 5), 0.05, "one");
    expect_same_as_plain(random_lines(2, 6), 0.05, "two");
    expect_same_as_plain(random_lines(3, 7), 0.05, "three");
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
        // Parity picks the spread and i % 4 the direction, so four lines in a row cover near and
        // far along x, then near and far along y.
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
        // The cast to int must precede the subtraction, because rng() is unsigned and 0 - 2 would
        // wrap. The lines fall into five groups at offsets 0 to 4, each shifted by -2e-12 to
        // 2e-12.
        const double offset = static_cast<double>(i % 5) +
                              1e-12 * static_cast<double>(static_cast<int>(rng() % 5) - 2);
        const double tilt = i % 3 == 0 ? 0.0 : 1e-12 * static_cast<double>(rng() % 7);
        near_misses.push_back(
            line(10 * unit(rng), offset, 1e-13 * static_cast<double>(rng() % 3), 1, tilt, 0));
    }
    // axes at |x| just around 1e-8: on either side of the cap
    std::vector<TripletLine> around_cap;
    for (int i = 0; i < 300; ++i) {
        // The factor runs from 1 - 4e-9 to 1 + 4e-9. Against the axis (1, 0, 0) of the even lines,
        // the dot product of an odd line is x itself, so normalising again could move it.
        const double x = 1e-8 * (1.0 + 1e-9 * static_cast<double>(static_cast<int>(rng() % 9) - 4));
        around_cap.push_back(
            i % 2 == 0 ? line(unit(rng), unit(rng), unit(rng), 1, 0, 0)
                       : line(unit(rng), unit(rng), unit(rng), x, std::sqrt(1 - x * x), 0, false));
    }
    const struct {
        const char* what;
        const std::vector<TripletLine>* lines;
        double scale;
    } cases[] = {
        {"duplicates", &duplicates, 0.05},
        {"perpendicular", &perpendicular, 0.05},
        {"perpendicular, small scale", &perpendicular, 1e-3},
        {"NaN coordinates", &with_nan, 0.05},
        {"all NaN", &all_nan, 0.05},
        {"axes off unit norm", &not_unit, 0.05},
        {"near misses", &near_misses, 1.0},
        {"near misses, small scale", &near_misses, 1e-9},
        {"around the cap", &around_cap, 0.3},
    };
    for (const auto& c : cases) expect_same_as_plain(*c.lines, c.scale, c.what);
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

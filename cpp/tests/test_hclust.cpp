// The clustering core: hand-worked dendrograms and tie rules, the NaN check, untouched outputs
// for unknown methods, 64-bit matrix indices, and agreement with R's stats::hclust and
// stats::cutree on the fixtures of tools/make-hclust-fixtures.R.
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "hclust/condensed_matrix.h"
#include "hclust/cutree.h"
#include "hclust/hclust.h"
#include "hclust/linkage.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// Merge holds two columns of n - 1 entries, one after the other. A negative entry is an
// observation counted from 1, a positive one an earlier row: {-1, -3, -2, 1} joins observations 1
// and 2, then observation 3 with the result of row 1.
struct Dendrogram {
    std::vector<int> merge;
    std::vector<double> height;
};

// Takes the matrix by value because methods other than single linkage overwrite it, and callers
// reuse theirs.
Dendrogram cluster(std::vector<double> matrix, int n, int method) {
    Dendrogram d{std::vector<int>(2 * (n - 1), 0), std::vector<double>(n - 1, 0.0)};
    EXPECT_EQ(hclust_fast(n, matrix.data(), method, d.merge.data(), d.height.data()), 0);
    return d;
}

TEST(Hclust, HandWorkedDendrograms) {
    // 0.3 has no exact binary form, so the exact comparison of heights below would reveal a
    // rounding error in an update.
    const double x = 0.3;
    const struct {
        const char* what;
        int n;
        int method;
        std::vector<double> matrix;
        std::vector<int> merge;
        std::vector<double> height;
    } cases[] = {
        {"two, single", 2, 0, {3.5}, {-1, -2}, {3.5}},
        {"two, complete", 2, 1, {3.5}, {-1, -2}, {3.5}},
        {"two, average", 2, 2, {3.5}, {-1, -2}, {3.5}},
        {"two, median", 2, 3, {3.5}, {-1, -2}, {3.5}},
        {"three, single", 3, 0, {1, 4, 2}, {-1, -3, -2, 1}, {1, 2}},
        {"three, complete", 3, 1, {1, 4, 2}, {-1, -3, -2, 1}, {1, 4}},
        {"three, average", 3, 2, {1, 4, 2}, {-1, -3, -2, 1}, {1, 3}},
        // ties: the first candidate met in scan order wins
        {"equal, single", 4, 0, {x, x, x, x, x, x}, {-1, -3, -4, -2, 1, 2}, {x, x, x}},
        {"equal, complete", 4, 1, {x, x, x, x, x, x}, {-1, -3, -4, -2, 1, 2}, {x, x, x}},
        {"equal, average", 4, 2, {x, x, x, x, x, x}, {-1, -3, -4, -2, 1, 2}, {x, x, x}},
        {"equal, median", 3, 3, {x, x, x}, {-1, -3, -2, 1}, {x, 0.75 * x}},
        // median: (0,1) at 1, then (2, {0,1}) at (4 + 2) / 2 - 1 / 4
        {"three, median", 3, 3, {1, 4, 2}, {-1, -3, -2, 1}, {1, 2.75}},
    };
    // In the cases of three, the matrix {1, 4, 2} holds the distances 0-1, 0-2 and 1-2. After the
    // merge at 1, observation 2 lies at min(4, 2) = 2 under single, 4 under complete and (4 + 2) /
    // 2 = 3 under average linkage.
    for (const auto& c : cases) {
        const Dendrogram d = cluster(c.matrix, c.n, c.method);
        EXPECT_EQ(d.merge, c.merge) << c.what;
        EXPECT_EQ(d.height, c.height) << c.what;
    }
}

TEST(Hclust, OneObservationWritesNothing) {
    double matrix = 0.0;
    for (int method = 0; method <= 3; ++method) {
        // One observation means n - 1 = 0 merges, so null output pointers are acceptable here.
        EXPECT_EQ(hclust_fast(1, &matrix, method, nullptr, nullptr), 0);
    }
}

TEST(Hclust, UnknownMethodReturnsOneAndWritesNothing) {
    // The codes just outside the valid range 0 to 3.
    for (const int method : {4, -1}) {
        std::vector<double> matrix{1, 4, 2};
        std::vector<int> merge(4, 99);
        std::vector<double> height(2, 99.0);
        EXPECT_EQ(hclust_fast(3, matrix.data(), method, merge.data(), height.data()), 1);
        EXPECT_EQ(merge, std::vector<int>(4, 99));
        EXPECT_EQ(height, std::vector<double>(2, 99.0));
        EXPECT_EQ(matrix, (std::vector<double>{1, 4, 2}));
    }
}

TEST(Hclust, NoObservationsThrowsOnAllocation) {
    double matrix = 0.0;
    // This is the exception new[] throws for a negative length. It arrives in place of a return
    // code, so a caller must deal with n below 1 before the call.
    EXPECT_THROW(hclust_fast(0, &matrix, 0, nullptr, nullptr), std::bad_array_new_length);
    EXPECT_THROW(hclust_fast(-2, &matrix, 1, nullptr, nullptr), std::bad_array_new_length);
}

TEST(Hclust, OnlySingleLinkageLeavesTheMatrixAsItWas) {
    const std::vector<double> original{1, 5, 2, 4, 3, 6};
    for (int method = 0; method <= 3; ++method) {
        std::vector<double> matrix = original;
        std::vector<int> merge(6);
        std::vector<double> height(3);
        hclust_fast(4, matrix.data(), method, merge.data(), height.data());
        // A caller that still needs the distances after clustering with methods 1 to 3 has to keep
        // a copy.
        if (method == 0) {
            EXPECT_EQ(matrix, original);
        } else {
            EXPECT_NE(matrix, original) << "method " << method;
        }
    }
}

static_assert(!std::is_base_of_v<std::exception, fenv_error>,
              "fenv_error must not be caught as a standard exception");

TEST(HclustNan, ThrowsUnderMethodsOneToThreeWhereverTheNanSits) {
    const int n = 6;
    for (int method = 1; method <= 3; ++method) {
        for (std::size_t at = 0; at < condensed_size(n); ++at) {
            std::vector<double> matrix(condensed_size(n));
            // 7 and 15 have no common factor, so the 15 entries take the values 1.0 to 2.4 in
            // mixed order without a tie, and the NaN is the only irregularity.
            for (std::size_t k = 0; k < matrix.size(); ++k) matrix[k] = 1.0 + 0.1 * ((k * 7) % 15);
            matrix[at] = nan;
            std::vector<int> merge(2 * (n - 1), 99);
            std::vector<double> height(n - 1, 99.0);
            bool thrown = false;
            // The type is caught by name, since a handler for std::exception would let it pass.
            try {
                hclust_fast(n, matrix.data(), method, merge.data(), height.data());
            } catch (const fenv_error&) {
                thrown = true;
            }
            EXPECT_TRUE(thrown) << "method " << method << ", NaN at " << at;
            // The outputs still hold their filler: a run that meets a NaN throws before it writes
            // a merge or a height.
            EXPECT_EQ(merge, std::vector<int>(2 * (n - 1), 99));
            EXPECT_EQ(height, std::vector<double>(n - 1, 99.0));
        }
    }
}

TEST(HclustNan, SingleLinkageTreatsNanAsNoEdge) {
    // The NaN stands for the pair 0-2, so observation 2 joins through observation 1 at height 2.
    Dendrogram d = cluster({1, nan, 2}, 3, 0);
    EXPECT_EQ(d.merge, (std::vector<int>{-1, -3, -2, 1}));
    EXPECT_EQ(d.height, (std::vector<double>{1, 2}));
    // nothing finite joins observation 2 to the others
    d = cluster({1, nan, nan}, 3, 0);
    EXPECT_EQ(d.height, (std::vector<double>{1, std::numeric_limits<double>::infinity()}));
}

TEST(CondensedIndex, IsComputedIn64BitsForLargeN) {
    // past 65,536 observations the index no longer fits in 32 bits
    for (const std::size_t n : {std::size_t{65537}, std::size_t{100000}, std::size_t{3000000}}) {
        // For n = 65537 the product n * (n - 1) is 4,295,032,832, beyond even an unsigned 32-bit
        // integer, so the operands must be widened before they are multiplied.
        EXPECT_EQ(condensed_index(n, 0, 1), 0u);
        EXPECT_EQ(condensed_index(n, n - 2, n - 1), n * (n - 1) / 2 - 1);
        // The last value, n - 3, keeps column i + 1 within the matrix. As a small example of the
        // closed form, n = 5 and i = 2 give 2 * (10 - 2 - 1) / 2 = 7, the 4 + 3 elements of the
        // first two rows.
        for (const std::size_t i : {std::size_t{1}, n / 3, n / 2, n - 3}) {
            // each row starts right after the previous one ends
            EXPECT_EQ(condensed_index(n, i - 1, n - 1) + 1, condensed_index(n, i, i + 1));
            // rows before i hold (n-1) + (n-2) + ... + (n-i) elements
            EXPECT_EQ(condensed_index(n, i, i + 1), i * (2 * n - i - 1) / 2);
        }
    }
}

// ---- agreement with R ----

struct Reference {
    int n = 0;
    std::vector<double> matrix;
    // Keyed by method name; cutree adds the number of clusters k as a second key and holds one
    // label per observation.
    std::map<std::string, std::vector<double>> height;
    std::map<std::string, std::map<int, std::vector<int>>> cutree;
};

// Each line starts with a tag that says what follows, and lines with other tags are skipped. A
// file gives either the distances themselves or points, from which they are computed once the
// whole file is read, so the place of the n line does not matter.
Reference read_reference(const std::string& name) {
    std::ifstream in(std::string(QUORVEL_TEST_DATA) + "/hclust/" + name);
    EXPECT_TRUE(in) << name;
    Reference ref;
    std::vector<double> points;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "n") {
            fields >> ref.n;
        } else if (tag == "dist" || tag == "points") {
            std::vector<double>& values = tag == "dist" ? ref.matrix : points;
            // std::stod also accepts forms such as hexadecimal floats, which reading straight into
            // a double may refuse, and it throws on text that is no number.
            for (std::string v; fields >> v;) values.push_back(std::stod(v));
        } else if (tag == "height") {
            std::string method;
            fields >> method;
            for (std::string v; fields >> v;) ref.height[method].push_back(std::stod(v));
        } else if (tag == "cutree") {
            std::string method;
            int k = 0;
            fields >> method >> k;
            std::vector<int>& labels = ref.cutree[method][k];
            for (int v; fields >> v;) labels.push_back(v);
        }
    }
    if (!points.empty()) {
        // the sums of stats::dist, in its order
        for (int i = 0; i < ref.n; ++i) {
            // Pairs with i < j, row by row, are the condensed order that hclust_fast expects.
            for (int j = i + 1; j < ref.n; ++j) {
                double sum = 0.0;
                for (int c = 0; c < 2; ++c) {
                    // Points have two coordinates, stored one after the other. Summing them in
                    // another order could change the last bit, and some heights are compared
                    // exactly.
                    const double dev = points[2 * i + c] - points[2 * j + c];
                    sum += dev * dev;
                }
                ref.matrix.push_back(std::sqrt(sum));
            }
        }
    }
    EXPECT_EQ(ref.matrix.size(), condensed_size(ref.n)) << name;
    return ref;
}

// Labels renumbered by first appearance, so that two partitions compare equal as vectors.
std::vector<int> canonical(const std::vector<int>& labels) {
    std::map<int, int> renamed;
    std::vector<int> out;
    // Emplace leaves a known label alone and gives a new one the next free number, so {3, 3, 1, 3}
    // becomes {0, 0, 1, 0}.
    for (const int l : labels)
        out.push_back(renamed.emplace(l, static_cast<int>(renamed.size())).first->second);
    return out;
}

// The parameter is the name of a fixture file.
class AgreesWithR : public ::testing::TestWithParam<const char*> {};

TEST_P(AgreesWithR, HeightsAndEveryCut) {
    const Reference ref = read_reference(GetParam());
    const int n = ref.n;
    // the fixtures are keyed by R's method names, so this also checks the core's name table
    for (int code = 0; code <= MEDIAN_METHOD; ++code) {
        const std::string method = method_name(code);
        SCOPED_TRACE(method);
        const Dendrogram d = cluster(ref.matrix, n, code);
        // Throws if the fixture has no heights for this method, so a gap in the data cannot pass
        // as agreement.
        const std::vector<double>& expected = ref.height.at(method);
        ASSERT_EQ(d.height.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Single and complete linkage only select among the given distances, so their heights
            // must match to the bit. Average and median compute new values, where the order of
            // operations may alter the last digits, hence a relative tolerance.
            if (code < 2) {
                EXPECT_EQ(d.height[i], expected[i]) << "row " << i;
            } else {
                EXPECT_NEAR(d.height[i], expected[i], 1e-12 * expected[i]) << "row " << i;
            }
        }
        if (code == 3) continue;  // heights out of order: no cut at one height to compare
        for (const auto& [k, r_labels] : ref.cutree.at(method)) {
            std::vector<int> labels(n);
            // The cut needs only the merge table and k. It numbers clusters in its own way, so
            // both partitions are renumbered before they are compared.
            cutree_k(n, d.merge.data(), k, labels.data());
            EXPECT_EQ(canonical(labels), canonical(r_labels)) << "k = " << k;
        }
    }
}

// Fixtures are not searched for in the data directory, so a new file is tested only once it is
// named here.
INSTANTIATE_TEST_SUITE_P(Fixtures, AgreesWithR,
                         ::testing::Values("matrix_002.txt", "matrix_003.txt", "matrix_004.txt",
                                           "matrix_007.txt", "matrix_012.txt", "matrix_025.txt",
                                           "matrix_040.txt", "points_100.txt", "points_300.txt"));

}  // namespace

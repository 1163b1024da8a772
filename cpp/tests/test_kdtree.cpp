// Tests of the kd-tree: its construction, the public queries and their tie order, and the lean
// forms that the hot paths use (also shared by threads), against brute force and against each
// other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kdtree/kdtree.h"
#include "reference/kdtree_reference.h"

using Kdtree::KdNode;
using Kdtree::KdTree;

namespace {

// The ordinal is the point's index in the input. The lean queries report positions in this same
// numbering, so the tests can compare the two directly, and duplicates with equal coordinates stay
// distinguishable.
std::vector<KdNode> entries_of(const std::vector<std::vector<double>>& points) {
    std::vector<KdNode> entries;
    for (std::size_t i = 0; i < points.size(); ++i)
        entries.emplace_back(points[i], nullptr, static_cast<std::int32_t>(i));
    return entries;
}

// Keeps the order of the result, since most comparisons below are about which entry comes first
// among equals and not only about which entries were found.
std::vector<int> ordinals(const std::vector<KdNode>& nodes) {
    std::vector<int> out;
    for (const KdNode& n : nodes) out.push_back(n.ordinal);
    return out;
}

// Turns an expected throw into a string, so that one EXPECT_EQ covers both the throw and its text.
// A call that returns normally yields the fixed text at the end, which matches no expected
// message. An exception of another type is not caught here and fails the test.
template <class F>
std::string invalid_argument_text(F f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no std::invalid_argument";
}

// All four queries report this one text, so the range queries are expected to name
// k_nearest_neighbors as well.
const std::string dimension_message =
    "kdtree::k_nearest_neighbors(): point must be of same dimension as kdtree";

// A nearest neighbor search that consults this filter must come back empty, whatever k is and
// whichever way the search is carried out.
struct RejectAll : Kdtree::KdNodePredicate {
    bool operator()(const KdNode&) const override { return false; }
};

}  // namespace

// A null pointer and an empty vector count as the same error and must give the same message.
TEST(KdTree, RefusesNoEntriesAndEntriesItCannotIndex) {
    const std::string empty = "kdtree::KdTree(): argument nodes must not be empty";
    EXPECT_EQ(invalid_argument_text([] { KdTree t(nullptr, 2); }), empty);
    const std::vector<KdNode> none;
    EXPECT_EQ(invalid_argument_text([&] { KdTree t(&none, 2); }), empty);

    // Both entries have zero coordinates, so they agree in dimension and only the check for at
    // least one coordinate can refuse them. Without a coordinate there is no axis to split on.
    const std::vector<KdNode> no_coords = entries_of({{}, {}});
    EXPECT_EQ(invalid_argument_text([&] { KdTree t(&no_coords, 2); }),
              "kdtree::KdTree(): entries must have at least one coordinate");
    // Three coordinates against two: the first entry alone is acceptable, so the check has to look
    // beyond it.
    const std::vector<KdNode> ragged = entries_of({{0, 0, 0}, {1, 1}});
    EXPECT_EQ(invalid_argument_text([&] { KdTree t(&ragged, 2); }),
              "kdtree::KdTree(): all entries must have the same number of coordinates");
}

// Asking for more neighbors than there are entries returns all of them without padding, nearest
// first. In the pair, entry 1 at squared distance 1 precedes entry 0 at 9, although it was given
// second.
TEST(KdTree, SmallTreesAnswerWithWhatTheyHold) {
    const std::vector<KdNode> one = entries_of({{5, 5, 5}});
    KdTree single(&one, 2);
    std::vector<KdNode> result;
    std::vector<double> distances;
    // The squared distance is 5 * 5 three times over, 25 + 25 + 25 = 75.
    single.k_nearest_neighbors({0, 0, 0}, 4, &result, &distances);
    EXPECT_EQ(ordinals(result), std::vector<int>({0}));
    EXPECT_EQ(distances, std::vector<double>({75.0}));

    const std::vector<KdNode> two = entries_of({{3, 0, 0}, {1, 0, 0}});
    KdTree pair(&two, 2);
    pair.k_nearest_neighbors({0, 0, 0}, 3, &result, &distances);
    EXPECT_EQ(ordinals(result), std::vector<int>({1, 0}));
    EXPECT_EQ(distances, std::vector<double>({1.0, 9.0}));
}

// From the origin the squared distances are 4, 3, 0 and 48 in input order. So k = 2 gives entries
// 2 and 1, and k = 3 adds entry 0 at the end.
TEST(KdTree, ReportsSquaredDistancesWithTheQueriedEntryFirst) {
    const std::vector<KdNode> entries = entries_of({{0, 2, 0}, {1, 1, 1}, {0, 0, 0}, {4, 4, 4}});
    KdTree tree(&entries, 2);
    std::vector<KdNode> result;
    std::vector<double> distances;
    tree.k_nearest_neighbors({0, 0, 0}, 2, &result, &distances);
    EXPECT_EQ(ordinals(result), std::vector<int>({2, 1}));
    EXPECT_EQ(distances, std::vector<double>({0.0, 3.0}));
    tree.k_nearest_neighbors({0, 0, 0}, 3, &result, &distances);
    EXPECT_EQ(distances.back(), 4.0);  // Euclidean distance 2
    EXPECT_EQ(result.back().coords, std::vector<double>({0, 2, 0}));
}

TEST(KdTree, KZeroAndWrongDimensions) {
    const std::vector<KdNode> entries = entries_of({{0, 0, 0}, {1, 0, 0}});
    KdTree tree(&entries, 2);
    // The outputs start out filled, so that the checks below prove the query clears old contents
    // and does not merely leave empty vectors alone.
    std::vector<KdNode> result = entries;
    std::vector<double> distances = {1.0};
    tree.k_nearest_neighbors({1, 2}, 0, &result, &distances);  // no dimension check for k = 0
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(distances.empty());

    // Filled again before the refused call: the outputs must be cleared even when the query
    // throws, so a caller that catches the exception does not read the previous answer.
    result = entries;
    distances = {1.0};
    EXPECT_EQ(invalid_argument_text([&] {
                  tree.k_nearest_neighbors({1, 2}, 1, &result, &distances);
              }),
              dimension_message);
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(distances.empty());
    result = entries;
    EXPECT_EQ(invalid_argument_text([&] {
                  tree.range_nearest_neighbors({1, 2}, 1.0, &result);
              }),
              dimension_message);
    EXPECT_TRUE(result.empty());

    // The lean forms follow the same rules: the output is emptied before the throw, and k = 0
    // returns empty without looking at the dimension.
    std::vector<std::size_t> positions = {7};
    const double p2[] = {1, 2};
    EXPECT_EQ(
        invalid_argument_text([&] { tree.k_nearest_positions(p2, 2, 1, positions, distances); }),
        dimension_message);
    EXPECT_TRUE(positions.empty());
    EXPECT_EQ(invalid_argument_text([&] { tree.range_positions(p2, 2, 1.0, positions); }),
              dimension_message);
    tree.k_nearest_positions(p2, 2, 0, positions, distances);
    EXPECT_TRUE(positions.empty());
}

// Two entries: the larger (by x) is the root, the smaller its low child. Querying between them
// at equal distance, the low child does not displace the root (strict comparison) for k = 1,
// and for k = 2 the heap lists the child first.
TEST(KdTree, TiesFollowTheHeapDiscipline) {
    // The median index of two entries is (0 + 2) / 2 = 1, the larger x, which makes entry 0 the
    // root and entry 1 its low child. Both lie at squared distance 1 from the origin.
    const std::vector<KdNode> entries = entries_of({{1, 0, 0}, {-1, 0, 0}});
    KdTree tree(&entries, 2);
    std::vector<KdNode> result;
    std::vector<double> distances;
    tree.k_nearest_neighbors({0, 0, 0}, 1, &result, &distances);
    EXPECT_EQ(ordinals(result), std::vector<int>({0}));
    tree.k_nearest_neighbors({0, 0, 0}, 2, &result, &distances);
    EXPECT_EQ(ordinals(result), std::vector<int>({1, 0}));

    // The lean form must settle the same ties the same way, since the callers of either form may
    // depend on which of two equidistant entries they get.
    std::vector<std::size_t> positions;
    const double origin[] = {0, 0, 0};
    tree.k_nearest_positions(origin, 3, 1, positions, distances);
    EXPECT_EQ(positions, std::vector<std::size_t>({0}));
    tree.k_nearest_positions(origin, 3, 2, positions, distances);
    EXPECT_EQ(positions, std::vector<std::size_t>({1, 0}));
}

TEST(KdTree, RangeIsInclusiveInTreeOrderAndIgnoresFilters) {
    // Sorted by x the entries are 1, 0, 2, so the median, entry 0, is the root with entry 1 below
    // and entry 2 above. Tree order is therefore 0, 1, 2.
    const std::vector<KdNode> entries = entries_of({{1, 0, 0}, {0, 0.5, 0}, {2, 0, 0}});
    KdTree tree(&entries, 2);
    std::vector<KdNode> result;
    std::vector<double> distances;
    RejectAll reject;
    tree.k_nearest_neighbors({0, 0, 0}, 2, &result, &distances, &reject);
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(distances.empty());
    tree.k_nearest_neighbors({0, 0, 0}, 5, &result, &distances, &reject);  // the scan path
    EXPECT_TRUE(result.empty());

    // Entry 0 lies exactly on the radius and is included, and entry 2 at squared distance 4 is
    // not. Entry 0 is listed before the nearer entry 1 because a range result is not sorted by
    // distance. The filter passed to the calls above must have no effect here.
    tree.range_nearest_neighbors({0, 0, 0}, 1.0, &result);
    EXPECT_EQ(ordinals(result), std::vector<int>({0, 1}));
    std::vector<std::size_t> positions;
    const double origin[] = {0, 0, 0};
    tree.range_positions(origin, 3, 1.0, positions);
    EXPECT_EQ(positions, std::vector<std::size_t>({0, 1}));
}

TEST(KdTree, OtherDistancesAndWeights) {
    // The weight multiplies the term of its axis, after squaring for L2. L1 gives 2 * 1 + 1 * 1 =
    // 3, L0 the largest term, max(2 * 1, 1 * 1.5) = 2, and L2 2 * 1 + 1 * 1 = 3. The single axis
    // term from 1 to 4 is 2 * 9 = 18.
    const std::vector<double> w = {2, 1, 1};
    Kdtree::DistanceL1 weighted_l1(&w);
    EXPECT_EQ(weighted_l1.distance({0, 0, 0}, {1, 1, 0}), 3.0);
    Kdtree::DistanceL0 weighted_l0(&w);
    EXPECT_EQ(weighted_l0.distance({0, 0, 0}, {1, 1.5, 0}), 2.0);
    Kdtree::DistanceL2 weighted_l2(&w);
    EXPECT_EQ(weighted_l2.distance({0, 0, 0}, {1, 1, 0}), 3.0);
    EXPECT_EQ(weighted_l2.coordinate_distance(1, 4, 0), 18.0);

    const std::vector<KdNode> entries = entries_of({{3, 1, 0}, {1, 1, 1}, {0, 0, 5}});
    KdTree tree(&entries, 2);
    // Kind 0 takes the largest coordinate difference: 3, 1 and 5 in input order. The distance may
    // be changed on a finished tree, because the splits compare coordinates only.
    tree.set_distance(0, nullptr);
    std::vector<KdNode> result;
    std::vector<double> distances;
    tree.k_nearest_neighbors({0, 0, 0}, 3, &result, &distances);
    EXPECT_EQ(ordinals(result), std::vector<int>({1, 0, 2}));
    EXPECT_EQ(distances, std::vector<double>({1.0, 3.0, 5.0}));

    // range radii are squared only for kind 2
    tree.range_nearest_neighbors({0, 0, 0}, 3.0, &result);
    // Entries 1 and 0 lie at 1 and 3, within the plain radius 3. A squared radius of 9 would also
    // have let in entry 2 at 5.
    EXPECT_EQ(result.size(), 2u);
    tree.set_distance(2, nullptr);
    tree.range_nearest_neighbors({0, 0, 0}, 3.0, &result);
    // The squared distances are now 10, 3 and 25 against a squared radius of 9, which leaves entry
    // 1 alone.
    EXPECT_EQ(result.size(), 1u);

    // Two weights for three coordinates. The refused call must leave the tree usable, which the
    // query after it checks.
    const std::vector<double> too_few = {1, 1};
    EXPECT_EQ(invalid_argument_text([&] { tree.set_distance(1, &too_few); }),
              "kdtree::set_distance(): need one weight per dimension");
    tree.k_nearest_neighbors({0, 0, 0}, 1, &result, &distances);  // still the old distance
    EXPECT_EQ(distances, std::vector<double>({3.0}));
}

// The tree built as written, nth_element on the entries themselves; appends its entries'
// ordinals in tree order (node, low subtree, high subtree).
void reference_tree_order(std::vector<KdNode>& e, std::size_t depth, std::size_t a, std::size_t b,
                          std::vector<int>& order) {
    // The range [a, b) must hold at least one entry. The guards before the recursive calls keep
    // empty halves out, so e[a] exists here.
    if (b - a <= 1) {
        order.push_back(e[a].ordinal);
        return;
    }
    const std::size_t dims = e[0].coords.size();
    // Rounding down picks the upper median of an even count: for [0, 4) m is 2, with two entries
    // below and one above.
    const std::size_t m = (a + b) / 2;
    // Entries with equal coordinates may end up on either side of m, depending on the order they
    // had before. To reproduce the ties, the selection must run on the same sequence with the same
    // bounds at each level; a full sort could give a different tree.
    std::nth_element(
        e.begin() + static_cast<std::ptrdiff_t>(a), e.begin() + static_cast<std::ptrdiff_t>(m),
        e.begin() + static_cast<std::ptrdiff_t>(b), Kdtree::compare_dimension(depth % dims));
    order.push_back(e[m].ordinal);
    if (m > a) reference_tree_order(e, depth + 1, a, m, order);
    // b - m counts the median itself, so only a value above 1 means there is a high half. For [0,
    // 2) m is 1 and b - m is 1: the node has a low child only.
    if (b - m > 1) reference_tree_order(e, depth + 1, m + 1, b, order);
}

// Random 3-D clouds, some on a coarse grid so that duplicates and equal distances abound.
namespace {

struct Cloud {
    std::vector<std::vector<double>> points;
    std::vector<double> flat;
};

// With nan_every > 0, every nan_every-th point has a NaN coordinate.
Cloud random_cloud(std::size_t n, unsigned seed, bool grid, std::size_t nan_every = 0) {
    // The fixed seed gives the same cloud on each run, so a failure can be repeated from the
    // values in its message.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> cell(0, 4);
    Cloud c;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> p(3);
        // The grid has five values per axis, 0 to 2 in steps of 0.5, hence 125 distinct points,
        // and a cloud of 300 must contain duplicates. Multiples of 0.5 are exact in binary, so
        // equal distances are equal to the last bit.
        for (double& v : p) v = grid ? cell(rng) * 0.5 : uniform(rng);
        // The axis rotates with the index: with nan_every = 7, points 0, 7 and 14 get their NaN in
        // x, y and z. A multiple of 3, such as 9, puts them all in x. The random values are drawn
        // first, so adding NaN does not shift the rest of the cloud.
        if (nan_every > 0 && i % nan_every == 0) p[i % 3] = std::nan("");
        c.points.push_back(p);
        c.flat.insert(c.flat.end(), p.begin(), p.end());
    }
    return c;
}

// Adds the axes in order and takes no root. The results are compared with the tree's for exact
// equality, and another order of summation could round differently.
double squared_distance(const std::vector<double>& p, const std::vector<double>& q) {
    double s = 0.0;
    for (std::size_t i = 0; i < 3; ++i) s += (p[i] - q[i]) * (p[i] - q[i]);
    return s;
}

// Equal element by element, a NaN matching a NaN.
bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
    // Comparing the vectors with == would fail on two identical results that contain NaN, since
    // NaN is unequal to itself.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

struct CloudCase {
    std::size_t n;
    unsigned seed;
    bool grid;
    std::size_t nan_every;
};

// None of these clouds has NaN, because the brute force check sorts distances with std::sort,
// which needs a consistent ordering. Tests that can cope with NaN add their own cases.
const CloudCase cloud_cases[] = {
    {1, 1, false, 0}, {7, 2, true, 0}, {300, 3, true, 0}, {1000, 4, false, 0}, {500, 5, true, 0}};

}  // namespace

TEST(KdTreeProperty, QueriesMatchBruteForce) {
    for (const CloudCase& cc : cloud_cases) {
        const Cloud cloud = random_cloud(cc.n, cc.seed, cc.grid);
        const std::vector<KdNode> entries = entries_of(cloud.points);
        KdTree tree(&entries, 2);
        // The other seed keeps the queries apart from the cloud. Up to 50 of the cloud's own
        // points are added, for which an entry at distance 0 exists.
        const Cloud queries = random_cloud(50, cc.seed + 100, cc.grid);
        std::vector<std::vector<double>> all_queries = queries.points;
        for (std::size_t i = 0; i < std::min<std::size_t>(cc.n, 50); ++i)
            all_queries.push_back(cloud.points[i]);

        for (const std::vector<double>& q : all_queries) {
            std::vector<double> brute;
            for (const auto& p : cloud.points) brute.push_back(squared_distance(q, p));
            std::vector<double> sorted = brute;
            std::sort(sorted.begin(), sorted.end());
            for (std::size_t k : {1u, 5u, 19u}) {
                std::vector<KdNode> result;
                std::vector<double> distances;
                tree.k_nearest_neighbors(q, k, &result, &distances);
                // With fewer than k entries the answer holds all of them: n = 7 and k = 19 gives
                // 7.
                const std::size_t m = std::min(k, cc.n);
                ASSERT_EQ(distances.size(), m);
                for (std::size_t j = 0; j < m; ++j) {
                    // Equidistant entries may come in any order here. So the distances are checked
                    // against the sorted list, and each reported entry is then checked to really
                    // lie at the distance given for it.
                    ASSERT_EQ(distances[j], sorted[j]) << "n=" << cc.n << " k=" << k;
                    ASSERT_EQ(brute[static_cast<std::size_t>(result[j].ordinal)], distances[j]);
                }
            }
            // Radius 0 finds exact duplicates only, and on the grid 0.5 meets neighbors exactly on
            // the boundary, 0.25 <= 0.25.
            for (double r : {0.0, 0.3, 0.5, 1.2}) {
                std::vector<KdNode> result;
                tree.range_nearest_neighbors(q, r, &result);
                std::vector<int> found = ordinals(result);
                // The result comes in tree order while the brute force list ascends by index, so
                // only the sets are compared.
                std::sort(found.begin(), found.end());
                std::vector<int> expected;
                for (std::size_t i = 0; i < brute.size(); ++i)
                    if (brute[i] <= r * r) expected.push_back(static_cast<int>(i));
                ASSERT_EQ(found, expected) << "n=" << cc.n << " r=" << r;
            }
        }
    }
}

// The tree must be the one that median selection on the entries gives, ties included: a
// range query that takes in everything lists it in tree order.
TEST(KdTreeProperty, TreeIsTheMedianSplitTree) {
    for (const CloudCase& cc : cloud_cases) {
        const Cloud cloud = random_cloud(cc.n, cc.seed, cc.grid);
        std::vector<KdNode> entries = entries_of(cloud.points);
        KdTree tree(&entries, 2);
        std::vector<KdNode> all;
        // The default distance is squared, and so is the radius: 1e300 squared overflows to
        // infinity, which no finite distance exceeds.
        tree.range_nearest_neighbors({0, 0, 0}, 1e300, &all);
        std::vector<int> expected;
        // The reference rearranges the entries in place, so it runs after the tree has answered.
        // Each ordinal moves with its entry and still names the original index.
        reference_tree_order(entries, 0, 0, entries.size(), expected);
        EXPECT_EQ(ordinals(all), expected) << "n=" << cc.n;
    }
}

// The lean queries must give the public queries' results position for position, ties
// included, under every distance.
TEST(KdTreeProperty, LeanQueriesEqualPublicQueries) {
    const std::vector<double> weights = {0.5, 2.0, 1.0};
    std::vector<CloudCase> cases(std::begin(cloud_cases), std::end(cloud_cases));
    cases.push_back({400, 6, false, 17});
    cases.push_back({400, 7, true, 13});
    for (const CloudCase& cc : cases) {
        const Cloud cloud = random_cloud(cc.n, cc.seed, cc.grid, cc.nan_every);
        const std::vector<KdNode> entries = entries_of(cloud.points);
        KdTree tree(&entries, 2);
        for (int setting = 0; setting < 5; ++setting) {
            if (setting == 1) tree.set_distance(0);
            if (setting == 2) tree.set_distance(1);
            if (setting == 3) tree.set_distance(2, &weights);
            if (setting == 4) tree.set_distance(7);
            std::vector<KdNode> result;
            std::vector<double> distances, lean_distances;
            std::vector<std::size_t> positions;
            for (std::size_t i = 0; i < cc.n; ++i) {
                const std::vector<double>& q = cloud.points[i];
                for (std::size_t k : {1u, 2u, 8u, 19u, 1001u}) {
                    tree.k_nearest_neighbors(q, k, &result, &distances);
                    tree.k_nearest_positions(q.data(), 3, k, positions, lean_distances);
                    ASSERT_EQ(positions.size(), result.size());
                    for (std::size_t j = 0; j < result.size(); ++j)
                        ASSERT_EQ(positions[j], static_cast<std::size_t>(result[j].ordinal))
                            << "n=" << cc.n << " k=" << k << " setting=" << setting;
                    ASSERT_TRUE(same_values(lean_distances, distances));
                }
                tree.range_nearest_neighbors(q, 0.5, &result);
                tree.range_positions(q.data(), 3, 0.5, positions);
                ASSERT_EQ(positions.size(), result.size());
                for (std::size_t j = 0; j < result.size(); ++j)
                    ASSERT_EQ(positions[j], static_cast<std::size_t>(result[j].ordinal));
            }
            // the const forms, every query point on whichever thread takes it, each thread
            // with its own buffers
            std::vector<std::vector<std::size_t>> want(cc.n), want_range(cc.n), got(cc.n),
                got_range(cc.n);
            std::vector<std::vector<double>> want_d(cc.n), got_d(cc.n);
            for (std::size_t i = 0; i < cc.n; ++i) {
                tree.k_nearest_positions(cloud.points[i].data(), 3, 8, want[i], want_d[i]);
                tree.range_positions(cloud.points[i].data(), 3, 0.5, want_range[i]);
            }
            const KdTree& shared = tree;
#pragma omp parallel num_threads(4)
            {
                Kdtree::QueryScratch scratch;
#pragma omp for schedule(dynamic, 3)
                for (std::size_t i = 0; i < cc.n; ++i) {
                    shared.k_nearest_positions(cloud.points[i].data(), 3, 8, got[i], got_d[i],
                                               scratch);
                    shared.range_positions(cloud.points[i].data(), 3, 0.5, got_range[i], scratch);
                }
            }
            for (std::size_t i = 0; i < cc.n; ++i) {
                ASSERT_EQ(got[i], want[i]) << "n=" << cc.n << " setting=" << setting;
                ASSERT_TRUE(same_values(got_d[i], want_d[i]));
                ASSERT_EQ(got_range[i], want_range[i]);
            }
        }
    }
}

// NaN coordinates sort after every number when the tree is built, so the selection stays
// well defined; the finite entries remain reachable by a range query that covers them all.
TEST(KdTreeProperty, NaNEntriesLeaveFiniteOnesReachable) {
    // Points 0, 7, up to 294 carry a NaN, 43 of the 300, which leaves 257 to be found.
    const Cloud cloud = random_cloud(300, 11, false, 7);
    const std::vector<KdNode> entries = entries_of(cloud.points);
    KdTree tree(&entries, 2);
    std::vector<KdNode> all;
    tree.range_nearest_neighbors({0, 0, 0}, 1e300, &all);
    std::vector<int> found = ordinals(all), expected;
    std::sort(found.begin(), found.end());
    // Equality with this list also demands that no NaN entry is reported: its distance is NaN, and
    // NaN is not within any radius, not even an infinite one.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::vector<double>& c = entries[i].coords;
        if (!std::isnan(c[0]) && !std::isnan(c[1]) && !std::isnan(c[2]))
            expected.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(found, expected);
}

namespace {

// Lets two entries in three pass and records every entry it is asked about, in call order.
struct RecordingFilter : Kdtree::KdNodePredicate {
    // Mutable because the predicate's call operator is const. The list grows across queries, so
    // each query under comparison needs a fresh filter.
    mutable std::vector<int> calls;
    bool operator()(const KdNode& e) const override {
        // Recorded before the verdict, so that refused entries appear in the list as well.
        calls.push_back(e.ordinal);
        return e.ordinal % 3 != 1;
    }
};

// The first dims coordinates of a cloud's points.
std::vector<std::vector<double>> projected(const Cloud& c, std::size_t dims) {
    std::vector<std::vector<double>> out;
    // dims may be at most 3, the length of each point. Projecting to fewer axes creates further
    // duplicates, and drops a NaN that sat in a removed coordinate.
    for (const std::vector<double>& p : c.points) out.emplace_back(p.begin(), p.begin() + dims);
    return out;
}

}  // namespace

// Both forms of both queries against the search as first written, under every distance, with
// and without filters, on clouds full of duplicates, equal distances and NaN: the same entries
// in the same order with the same distances, and a filter asked about the same entries in the
// same order.
TEST(KdTreeProperty, QueriesEqualTheReferenceSearch) {
    struct Case {
        CloudCase cloud;
        std::size_t dims;
    };
    const Case cases[] = {
        {{1, 21, false, 0}, 3},   {{2, 22, true, 0}, 3},    {{9, 23, true, 0}, 3},
        {{300, 24, true, 0}, 3},  {{300, 25, false, 0}, 3}, {{250, 26, false, 11}, 3},
        {{250, 27, true, 9}, 3},  {{200, 28, true, 0}, 2},  {{150, 29, true, 0}, 1},
        {{120, 30, false, 5}, 2},
    };
    const std::vector<double> weights = {0.5, 2.0, 1.0};
    struct Setting {
        int kind;
        const std::vector<double>* weights;
    };
    const Setting settings[] = {{2, nullptr},  {0, nullptr},  {1, nullptr},
                                {2, &weights}, {1, &weights}, {7, nullptr}};

    for (const Case& cs : cases) {
        const CloudCase& cc = cs.cloud;
        const Cloud cloud = random_cloud(cc.n, cc.seed, cc.grid, cc.nan_every);
        const std::vector<KdNode> entries = entries_of(projected(cloud, cs.dims));
        KdTree tree(&entries, 2);
        // Both trees are built from the same entries in the same order with the same second
        // argument; otherwise ties could fall differently without either search being at fault.
        reference::KdTree ref(entries, 2);

        std::vector<std::vector<double>> queries =
            projected(random_cloud(20, cc.seed + 50, cc.grid), cs.dims);
        for (std::size_t i = 0; i < std::min<std::size_t>(cc.n, 40); ++i)
            queries.push_back(entries[i].coords);
        // Comparisons with NaN are false, so a condition rewritten from a >= b to !(a < b) behaves
        // differently here, though it agrees for ordinary numbers.
        queries.push_back(std::vector<double>(cs.dims, std::nan("")));
        std::vector<double> half_nan(cs.dims, 0.5);
        // Only the first axis is NaN, so splits on the other axes still compare normally. With one
        // dimension this is the same query as the one before.
        half_nan[0] = std::nan("");
        queries.push_back(half_nan);

        for (const Setting& st : settings) {
            // Both trees must switch together, before any query of this setting, since each keeps
            // its distance until the next change.
            tree.set_distance(st.kind, st.weights);
            ref.set_distance(st.kind, st.weights);
            std::vector<KdNode> result, expected;
            std::vector<double> distances, expected_distances, lean_distances;
            std::vector<std::size_t> positions;
            for (const std::vector<double>& q : queries) {
                // The last two values sit at the number of entries and just past it, where the
                // whole tree fits into the answer.
                const std::size_t ks[] = {1, 2, 8, 19, cc.n, cc.n + 1};
                for (std::size_t k : ks) {
                    const std::string where =
                        "n=" + std::to_string(cc.n) + " dims=" + std::to_string(cs.dims) +
                        " kind=" + std::to_string(st.kind) + " k=" + std::to_string(k);
                    ref.k_nearest_neighbors(q, k, expected, expected_distances, nullptr);
                    tree.k_nearest_neighbors(q, k, &result, &distances);
                    ASSERT_EQ(ordinals(result), ordinals(expected)) << where;
                    ASSERT_TRUE(same_values(distances, expected_distances)) << where;
                    tree.k_nearest_positions(q.data(), q.size(), k, positions, lean_distances);
                    ASSERT_EQ(positions.size(), expected.size()) << where;
                    for (std::size_t j = 0; j < positions.size(); ++j)
                        ASSERT_EQ(positions[j], static_cast<std::size_t>(expected[j].ordinal))
                            << where;
                    ASSERT_TRUE(same_values(lean_distances, expected_distances)) << where;

                    RecordingFilter mine, theirs;
                    ref.k_nearest_neighbors(q, k, expected, expected_distances, &theirs);
                    tree.k_nearest_neighbors(q, k, &result, &distances, &mine);
                    ASSERT_EQ(ordinals(result), ordinals(expected)) << where << " filtered";
                    ASSERT_TRUE(same_values(distances, expected_distances)) << where << " filtered";
                    // Equal results alone would not show that the searches visit and skip the same
                    // entries. The call lists do, and they matter to a filter that keeps state,
                    // like this one.
                    ASSERT_EQ(mine.calls, theirs.calls) << where;
                }
                for (double r : {0.0, 0.5, 1.2}) {
                    ref.range_nearest_neighbors(q, r, expected);
                    tree.range_nearest_neighbors(q, r, &result);
                    // Compared without sorting, unlike the brute force test: the order of the
                    // range result is part of what must match.
                    ASSERT_EQ(ordinals(result), ordinals(expected)) << "n=" << cc.n << " r=" << r;
                    tree.range_positions(q.data(), q.size(), r, positions);
                    ASSERT_EQ(positions.size(), expected.size());
                    for (std::size_t j = 0; j < positions.size(); ++j)
                        ASSERT_EQ(positions[j], static_cast<std::size_t>(expected[j].ordinal));
                }
            }
        }
    }
}

// Where distances tie everywhere (identical points, points on a line or a grid at equal
// steps), entries at the k-th distance cannot displace what the query holds; a search that
// still visited them looked at nearly every node of a tree of identical points. The work of
// a query stays near k log n, and its results are the reference search's, tie order included.
TEST(KdTreeProperty, TiedDistancesCostLittleAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> points;
    };
    std::vector<Case> cases{{"identical", {}}, {"line", {}}, {"grid", {}}, {"two places", {}}};
    for (int i = 0; i < 20000; ++i) {
        cases[0].points.push_back({1.0, 2.0, 3.0});
        cases[1].points.push_back({0.5 * i, 0.25 * i, 0.0});
        cases[2].points.push_back({static_cast<double>(i % 25), static_cast<double>(i / 25 % 40),
                                   static_cast<double>(i / 1000)});
        cases[3].points.push_back({static_cast<double>(i % 2), 0.0, 0.0});
    }
    for (const Case& c : cases) {
        const std::vector<KdNode> entries = entries_of(c.points);
        KdTree tree(&entries, 2);
        reference::KdTree ref(entries, 2);
        std::vector<KdNode> expected;
        std::vector<double> expected_distances, distances;
        std::vector<std::size_t> positions;
        std::size_t visits = 0, queries = 0;
        for (std::size_t i = 0; i < entries.size(); i += 997) {
            std::vector<double> q = entries[i].coords;
            for (double shift : {0.0, 0.25}) {
                q[0] += shift;
                for (std::size_t k : {1u, 2u, 13u}) {
                    tree.k_nearest_positions(q.data(), q.size(), k, positions, distances);
                    visits += tree.last_visits();
                    ++queries;
                    ref.k_nearest_neighbors(q, k, expected, expected_distances, nullptr);
                    ASSERT_EQ(positions.size(), expected.size()) << c.name;
                    for (std::size_t j = 0; j < positions.size(); ++j)
                        ASSERT_EQ(positions[j], static_cast<std::size_t>(expected[j].ordinal))
                            << c.name << ", query " << i << ", k " << k;
                    ASSERT_TRUE(same_values(distances, expected_distances)) << c.name;
                }
            }
        }
        // the search that looked at the ties too: 33,333 and 17,342 visits a query on identical
        // points and on two places, about 250 and 70 on the line and the grid
        EXPECT_LT(visits / queries, 1000u) << c.name;
    }
}

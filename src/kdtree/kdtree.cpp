// Kd-tree construction, the distance classes, and the public queries that copy out what the
// lean queries (search.cpp) find.
#include "kdtree/kdtree.h"

#include <algorithm>
#include <stdexcept>

#include "kdtree/distance_kernels.h"

namespace Kdtree {

namespace {

const char* const dimension_message =
    "kdtree::k_nearest_neighbors(): point must be of same dimension as kdtree";

std::unique_ptr<std::vector<double>> copy_weights(const std::vector<double>* weights) {
    if (!weights) return nullptr;
    return std::make_unique<std::vector<double>>(*weights);
}

const double* weight_data(const std::unique_ptr<std::vector<double>>& weights) {
    return weights ? weights->data() : nullptr;
}

}  // namespace

DistanceL0::DistanceL0(const std::vector<double>* w) : weights(copy_weights(w)) {}
double DistanceL0::distance(const std::vector<double>& p, const std::vector<double>& q) {
    return kernels::l0_distance(p.data(), q.data(), p.size(), weight_data(weights));
}
double DistanceL0::coordinate_distance(double x, double y, std::size_t i) {
    return kernels::l0_coordinate(x, y, i, weight_data(weights));
}

DistanceL1::DistanceL1(const std::vector<double>* w) : weights(copy_weights(w)) {}
double DistanceL1::distance(const std::vector<double>& p, const std::vector<double>& q) {
    return kernels::l1_distance(p.data(), q.data(), p.size(), weight_data(weights));
}
double DistanceL1::coordinate_distance(double x, double y, std::size_t i) {
    return kernels::l0_coordinate(x, y, i, weight_data(weights));
}

DistanceL2::DistanceL2(const std::vector<double>* w) : weights(copy_weights(w)) {}
double DistanceL2::distance(const std::vector<double>& p, const std::vector<double>& q) {
    return kernels::l2_distance(p.data(), q.data(), p.size(), weight_data(weights));
}
double DistanceL2::coordinate_distance(double x, double y, std::size_t i) {
    return kernels::l2_coordinate(x, y, i, weight_data(weights));
}

KdTree::KdTree(const std::vector<KdNode>* entries, int kind) {
    if (entries == nullptr || entries->empty())
        throw std::invalid_argument("kdtree::KdTree(): argument nodes must not be empty");
    dims = entries->front().coords.size();
    // A tree without coordinates has no split dimension, and shorter entries would be read
    // past their end: refuse both rather than fail later.
    if (dims == 0)
        throw std::invalid_argument("kdtree::KdTree(): entries must have at least one coordinate");
    for (const KdNode& e : *entries)
        if (e.coords.size() != dims)
            throw std::invalid_argument(
                "kdtree::KdTree(): all entries must have the same number of coordinates");

    set_distance(kind, nullptr);

    const std::size_t n = entries->size();
    bounds_low = entries->front().coords;
    bounds_high = entries->front().coords;
    for (std::size_t e = 1; e < n; ++e) {
        const std::vector<double>& c = (*entries)[e].coords;
        for (std::size_t j = 0; j < dims; ++j) {
            if (bounds_low[j] > c[j]) bounds_low[j] = c[j];
            if (bounds_high[j] < c[j]) bounds_high[j] = c[j];
        }
    }

    // Building reorders a permutation of the caller's positions instead of the entries
    // themselves; the selection algorithm makes the same comparisons and moves either way, so
    // the resulting order is the one the entries would get. The entries stay in the caller's
    // order, where the positions that every query reports point.
    nodes = *entries;
    node_coords.reserve(n * dims);
    for (const KdNode& e : nodes)
        for (double c : e.coords) node_coords.push_back(c);
    entry_position.reserve(n);
    for (std::size_t e = 0; e < n; ++e) entry_position.push_back(e);

    build_tree(0, 0, n);

    std::vector<double> ordered;
    ordered.reserve(n * dims);
    for (std::size_t e : entry_position)
        for (std::size_t j = 0; j < dims; ++j) ordered.push_back(node_coords[e * dims + j]);
    node_coords.swap(ordered);
}

KdTree::~KdTree() = default;

void KdTree::set_distance(int kind, const std::vector<double>* weights_) {
    // Each distance reads one weight per coordinate of the tree's points.
    if (weights_ && weights_->size() < dims)
        throw std::invalid_argument("kdtree::set_distance(): need one weight per dimension");
    distance_kind = kind;
    weighted = weights_ != nullptr;
    weights = weights_ ? *weights_ : std::vector<double>();
}

// While building, node_coords still holds the entries in the caller's order and
// entry_position is the permutation being ordered; at the end the entry at position i stands
// for the node with node_pos i.
void KdTree::build_tree(std::size_t depth, std::size_t a, std::size_t b) {
    if (b - a <= 1) return;
    const std::size_t split = depth % dims;
    const std::size_t m = (a + b) / 2;
    const double* coords = node_coords.data();
    const std::size_t d = dims;
    std::nth_element(entry_position.begin() + static_cast<std::ptrdiff_t>(a),
                     entry_position.begin() + static_cast<std::ptrdiff_t>(m),
                     entry_position.begin() + static_cast<std::ptrdiff_t>(b),
                     [coords, d, split](std::size_t p, std::size_t q) {
                         return coordinate_less(coords[p * d + split], coords[q * d + split]);
                     });
    if (m > a) build_tree(depth + 1, a, m);
    if (b - m > 1) build_tree(depth + 1, m + 1, b);
}

void KdTree::check_dimension(std::size_t point_dims) const {
    if (point_dims != dims) throw std::invalid_argument(dimension_message);
}

// The copying queries are the lean ones followed by copies of the entries found.

void KdTree::k_nearest_neighbors(const std::vector<double>& point, std::size_t k,
                                 std::vector<KdNode>* result, std::vector<double>* distances,
                                 KdNodePredicate* filter_) {
    filter = filter_;
    if (result) result->clear();
    if (distances) distances->clear();
    if (k == 0) return;
    nearest_positions(point.data(), point.size(), k, filter, found,
                      distances ? *distances : found_distances, scratch);
    if (result) {
        result->reserve(found.size());
        for (std::size_t p : found) result->push_back(nodes[p]);
    }
}

void KdTree::range_nearest_neighbors(const std::vector<double>& point, double r,
                                     std::vector<KdNode>* result) {
    if (result) result->clear();
    range_positions(point.data(), point.size(), r, found);
    if (result) {
        result->reserve(found.size());
        for (std::size_t p : found) result->push_back(nodes[p]);
    }
}

}  // namespace Kdtree

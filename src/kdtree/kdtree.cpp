// Kd-tree construction, the public queries that return copies of entries, and their lean forms
// that report entry positions into reused buffers.
#include "kdtree/kdtree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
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
    // the resulting order is the one the entries would get, and it keeps the caller's
    // positions for the lean queries.
    node_coords.reserve(n * dims);
    for (const KdNode& e : *entries)
        for (double c : e.coords) node_coords.push_back(c);
    entry_position.reserve(n);
    for (std::size_t e = 0; e < n; ++e) entry_position.push_back(e);

    root = build_tree(0, 0, n);

    std::vector<double> ordered;
    ordered.reserve(n * dims);
    nodes.reserve(n);
    for (std::size_t e : entry_position) {
        nodes.push_back((*entries)[e]);
        for (std::size_t j = 0; j < dims; ++j) ordered.push_back(node_coords[e * dims + j]);
    }
    node_coords.swap(ordered);
    path_boxes.resize((depth_of_tree + 1) * 2 * dims);
    lean_box.resize(2 * dims);
}

KdTree::~KdTree() = default;

void KdTree::set_distance(int kind, const std::vector<double>* weights) {
    // Each distance reads one weight per coordinate of the tree's points.
    if (weights && weights->size() < dims)
        throw std::invalid_argument("kdtree::set_distance(): need one weight per dimension");
    metric.reset();
    distance_kind = kind;
    if (kind == 0)
        metric = std::make_unique<DistanceL0>(weights);
    else if (kind == 1)
        metric = std::make_unique<DistanceL1>(weights);
    else
        metric = std::make_unique<DistanceL2>(weights);
    metric_weighted = weights != nullptr;
    metric_weights = weights ? *weights : std::vector<double>();
}

// While building, node_coords still holds the entries in the caller's order and
// entry_position is the permutation being ordered; at the end the entry at position i stands
// for the node with node_pos i. The boxes of the nodes are not stored (see kdtree_node), so
// bounds_low and bounds_high stay the box of all entries.
std::size_t KdTree::build_tree(std::size_t depth, std::size_t a, std::size_t b) {
    if (depth > depth_of_tree) depth_of_tree = depth;
    if (b - a <= 1) return a;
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
    return m;
}

kdtree_node KdTree::root_node() {
    std::copy(bounds_low.begin(), bounds_low.end(), path_boxes.begin());
    std::copy(bounds_high.begin(), bounds_high.end(),
              path_boxes.begin() + static_cast<std::ptrdiff_t>(dims));
    return kdtree_node{root, 0, 0, nodes.size(), 0};
}

// Makes the child and writes its box at its depth; the boxes of the nodes above stay intact.
kdtree_node KdTree::child(const kdtree_node& node, bool low) {
    const std::size_t begin = low ? node.begin : node.node_pos + 1;
    const std::size_t end = low ? node.node_pos : node.end;
    const std::size_t depth = node.depth + 1;
    double* box = path_boxes.data() + depth * 2 * dims;
    std::copy(node_box_low(node), node_box_low(node) + 2 * dims, box);
    const double cut = node_coords[node.node_pos * dims + node.split_dim];
    if (low)
        box[dims + node.split_dim] = cut;
    else
        box[node.split_dim] = cut;
    const std::size_t split = node.split_dim + 1 == dims ? 0 : node.split_dim + 1;
    return kdtree_node{(begin + end) / 2, split, begin, end, depth};
}

const double* KdTree::node_box_low(const kdtree_node& node) const {
    return path_boxes.data() + node.depth * 2 * dims;
}

const double* KdTree::node_box_high(const kdtree_node& node) const {
    return path_boxes.data() + node.depth * 2 * dims + dims;
}

void KdTree::check_dimension(std::size_t point_dims) const {
    if (point_dims != dims) throw std::invalid_argument(dimension_message);
}

void KdTree::k_nearest_neighbors(const std::vector<double>& point, std::size_t k,
                                 std::vector<KdNode>* result, std::vector<double>* distances,
                                 KdNodePredicate* filter_) {
    filter = filter_;
    if (result) result->clear();
    if (distances) distances->clear();
    if (k == 0) return;
    check_dimension(point.size());

    SearchQueue heap;
    if (nodes.size() < k) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (!filter || (*filter)(nodes[i]))
                heap.push(nn4heap{i, metric->distance(nodes[i].coords, point)});
    } else {
        neighbor_search(point, root_node(), k, &heap);
    }

    const std::size_t first = result ? result->size() : 0;
    const std::size_t first_distance = distances ? distances->size() : 0;
    while (!heap.empty()) {
        if (result) result->push_back(nodes[heap.top().node_pos]);
        if (distances) distances->push_back(heap.top().dist);
        heap.pop();
    }
    if (result) std::reverse(result->begin() + static_cast<std::ptrdiff_t>(first), result->end());
    if (distances)
        std::reverse(distances->begin() + static_cast<std::ptrdiff_t>(first_distance),
                     distances->end());
}

bool KdTree::neighbor_search(const std::vector<double>& point, const kdtree_node& node,
                             std::size_t k, SearchQueue* heap) {
    const KdNode& entry = nodes[node.node_pos];
    const double d = metric->distance(point, entry.coords);
    if (!filter || (*filter)(entry)) {
        if (heap->size() < k) {
            heap->push(nn4heap{node.node_pos, d});
        } else if (d < heap->top().dist) {
            heap->pop();
            heap->push(nn4heap{node.node_pos, d});
        }
    }

    const bool low_is_near = point[node.split_dim] < entry.coords[node.split_dim];
    if (low_is_near ? node.has_low_child() : node.has_high_child()) {
        if (neighbor_search(point, child(node, low_is_near), k, heap)) return true;
    }
    double radius = heap->size() < k ? DBL_MAX : heap->top().dist;
    if (low_is_near ? node.has_high_child() : node.has_low_child()) {
        const kdtree_node far = child(node, !low_is_near);
        if (bounds_overlap_ball(point, radius, far) && neighbor_search(point, far, k, heap))
            return true;
    }
    if (heap->size() == k) radius = heap->top().dist;
    return ball_within_bounds(point, radius, node);
}

bool KdTree::bounds_overlap_ball(const std::vector<double>& point, double dist,
                                 const kdtree_node& node) const {
    const double* lo = node_box_low(node);
    const double* hi = node_box_high(node);
    double sum = 0.0;
    for (std::size_t i = 0; i < dims; ++i) {
        if (point[i] < lo[i])
            sum += metric->coordinate_distance(point[i], lo[i], i);
        else if (point[i] > hi[i])
            sum += metric->coordinate_distance(point[i], hi[i], i);
        if (sum > dist) return false;
    }
    return true;
}

bool KdTree::ball_within_bounds(const std::vector<double>& point, double dist,
                                const kdtree_node& node) const {
    const double* lo = node_box_low(node);
    const double* hi = node_box_high(node);
    for (std::size_t i = 0; i < dims; ++i)
        if (metric->coordinate_distance(point[i], lo[i], i) <= dist ||
            metric->coordinate_distance(point[i], hi[i], i) <= dist)
            return false;
    return true;
}

void KdTree::range_nearest_neighbors(const std::vector<double>& point, double r,
                                     std::vector<KdNode>* result) {
    if (result) result->clear();
    check_dimension(point.size());
    if (distance_kind == 2) r = r * r;
    std::vector<std::size_t> positions;
    range_search(point, root_node(), r, &positions);
    if (result)
        for (std::size_t p : positions) result->push_back(nodes[p]);
}

void KdTree::range_search(const std::vector<double>& point, const kdtree_node& node, double r,
                          std::vector<std::size_t>* positions) {
    if (metric->distance(point, nodes[node.node_pos].coords) <= r)
        positions->push_back(node.node_pos);
    if (node.has_low_child()) {
        const kdtree_node low = child(node, true);
        if (bounds_overlap_ball(point, r, low)) range_search(point, low, r, positions);
    }
    if (node.has_high_child()) {
        const kdtree_node high = child(node, false);
        if (bounds_overlap_ball(point, r, high)) range_search(point, high, r, positions);
    }
}

}  // namespace Kdtree

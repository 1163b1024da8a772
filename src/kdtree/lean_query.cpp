// The lean forms of the kd-tree queries used on the library's hot paths: the same depth-first
// search as the public queries, node for node and heap operation for heap operation, over the
// tree's flat arrays, reporting caller positions into reused buffers.
#include <algorithm>
#include <cfloat>

#include "kdtree/distance_kernels.h"
#include "kdtree/kdtree.h"

namespace Kdtree {

namespace {

// The distance every caller in the library uses, without a virtual call per coordinate.
struct SquaredEuclidean3 {
    static constexpr std::size_t dims = 3;
    double distance(const double* p, const double* q) const {
        return kernels::l2_distance(p, q, 3, nullptr);
    }
    double coordinate_distance(double x, double y, std::size_t) const {
        return kernels::l2_coordinate(x, y, 0, nullptr);
    }
};

struct AnyDistance {
    int kind;
    const double* weights;  // null when unweighted
    std::size_t dims;
    double distance(const double* p, const double* q) const {
        if (kind == 0) return kernels::l0_distance(p, q, dims, weights);
        if (kind == 1) return kernels::l1_distance(p, q, dims, weights);
        return kernels::l2_distance(p, q, dims, weights);
    }
    double coordinate_distance(double x, double y, std::size_t i) const {
        return kind == 0 || kind == 1 ? kernels::l0_coordinate(x, y, i, weights)
                                      : kernels::l2_coordinate(x, y, i, weights);
    }
};

struct FlatTree {
    const kdtree_node* nodes;
    const double* coords;
    const double* box_low;
    const double* box_high;
};

template <class Geometry>
class LeanSearch {
public:
    LeanSearch(const Geometry& geometry, const FlatTree& tree, const double* point)
        : g(geometry), t(tree), point(point) {}

    // Mirrors KdTree::neighbor_search, with heap a vector under the heap algorithms that the
    // standard priority queue is defined by.
    bool nearest(std::size_t node, std::size_t k, std::vector<nn4heap>& heap) const {
        const kdtree_node& here = t.nodes[node];
        const double* c = t.coords + node * g.dims;
        const double d = g.distance(point, c);
        if (heap.size() < k) {
            heap.push_back(nn4heap{here.node_pos, d});
            std::push_heap(heap.begin(), heap.end(), compare_nn4heap());
        } else if (d < heap.front().dist) {
            std::pop_heap(heap.begin(), heap.end(), compare_nn4heap());
            heap.back() = nn4heap{here.node_pos, d};
            std::push_heap(heap.begin(), heap.end(), compare_nn4heap());
        }

        const bool low_is_near = point[here.split_dim] < c[here.split_dim];
        const std::size_t near = low_is_near ? here.low_child : here.high_child;
        const std::size_t far = low_is_near ? here.high_child : here.low_child;

        if (near != kdtree_node::no_child && nearest(near, k, heap)) return true;
        double radius = heap.size() < k ? DBL_MAX : heap.front().dist;
        if (far != kdtree_node::no_child && overlaps_ball(radius, far) && nearest(far, k, heap))
            return true;
        if (heap.size() == k) radius = heap.front().dist;
        return ball_within(radius, node);
    }

    void within(std::size_t node, double r, const std::size_t* entry_position,
                std::vector<std::size_t>& positions) const {
        const kdtree_node& here = t.nodes[node];
        if (g.distance(point, t.coords + node * g.dims) <= r)
            positions.push_back(entry_position[here.node_pos]);
        if (here.low_child != kdtree_node::no_child && overlaps_ball(r, here.low_child))
            within(here.low_child, r, entry_position, positions);
        if (here.high_child != kdtree_node::no_child && overlaps_ball(r, here.high_child))
            within(here.high_child, r, entry_position, positions);
    }

private:
    bool overlaps_ball(double dist, std::size_t node) const {
        const double* lo = t.box_low + node * g.dims;
        const double* hi = t.box_high + node * g.dims;
        double sum = 0.0;
        for (std::size_t i = 0; i < g.dims; ++i) {
            if (point[i] < lo[i])
                sum += g.coordinate_distance(point[i], lo[i], i);
            else if (point[i] > hi[i])
                sum += g.coordinate_distance(point[i], hi[i], i);
            if (sum > dist) return false;
        }
        return true;
    }

    bool ball_within(double dist, std::size_t node) const {
        const double* lo = t.box_low + node * g.dims;
        const double* hi = t.box_high + node * g.dims;
        for (std::size_t i = 0; i < g.dims; ++i)
            if (g.coordinate_distance(point[i], lo[i], i) <= dist ||
                g.coordinate_distance(point[i], hi[i], i) <= dist)
                return false;
        return true;
    }

    const Geometry g;
    const FlatTree t;
    const double* const point;
};

template <class Geometry>
void nearest_positions(const Geometry& g, const FlatTree& t, std::size_t root, std::size_t count,
                       const double* point, std::size_t k, std::vector<nn4heap>& heap) {
    heap.clear();
    heap.reserve(k < count ? k : count);
    LeanSearch<Geometry> search(g, t, point);
    if (count < k) {
        for (std::size_t i = 0; i < count; ++i) {
            heap.push_back(nn4heap{i, g.distance(t.coords + i * g.dims, point)});
            std::push_heap(heap.begin(), heap.end(), compare_nn4heap());
        }
    } else {
        search.nearest(root, k, heap);
    }
}

}  // namespace

void KdTree::k_nearest_positions(const double* point, std::size_t point_dims, std::size_t k,
                                 std::vector<std::size_t>& positions,
                                 std::vector<double>& distances) {
    positions.clear();
    distances.clear();
    if (k == 0) return;
    check_dimension(point_dims);

    const FlatTree flat{tree.data(), node_coords.data(), box_low.data(), box_high.data()};
    if (distance_kind == 2 && !metric_weighted && dims == 3)
        nearest_positions(SquaredEuclidean3(), flat, root, nodes.size(), point, k, lean_heap);
    else
        nearest_positions(
            AnyDistance{distance_kind, metric_weighted ? metric_weights.data() : nullptr, dims},
            flat, root, nodes.size(), point, k, lean_heap);

    // Popping the heap to empty in place leaves it nearest first, as the public query's
    // pop-then-reverse does.
    for (std::size_t left = lean_heap.size(); left > 1; --left)
        std::pop_heap(lean_heap.begin(), lean_heap.begin() + static_cast<std::ptrdiff_t>(left),
                      compare_nn4heap());
    for (const nn4heap& c : lean_heap) {
        positions.push_back(entry_position[c.node_pos]);
        distances.push_back(c.dist);
    }
}

void KdTree::range_positions(const double* point, std::size_t point_dims, double r,
                             std::vector<std::size_t>& positions) {
    positions.clear();
    check_dimension(point_dims);
    if (distance_kind == 2) r = r * r;

    const FlatTree flat{tree.data(), node_coords.data(), box_low.data(), box_high.data()};
    if (distance_kind == 2 && !metric_weighted && dims == 3)
        LeanSearch<SquaredEuclidean3>(SquaredEuclidean3(), flat, point)
            .within(root, r, entry_position.data(), positions);
    else
        LeanSearch<AnyDistance>(
            AnyDistance{distance_kind, metric_weighted ? metric_weights.data() : nullptr, dims},
            flat, point)
            .within(root, r, entry_position.data(), positions);
}

}  // namespace Kdtree

// The kd-tree queries as they were first written: explicit nodes that each store their box, a
// priority queue of candidates and virtual distances. Test-only: the library's search must give
// the same entries, distances and tie order, and call a filter on the same entries in the same
// order.
#pragma once

#include <algorithm>
#include <cfloat>
#include <memory>
#include <queue>
#include <vector>

#include "kdtree/kdtree.h"

namespace reference {

using Kdtree::KdNode;

// Answers nearest-neighbour and range queries over a private copy of the entries. The constructor
// reorders that copy while it builds the tree, and tree nodes refer to entries by their position
// in it, so the copy must not be reordered afterwards. Queries descend from the root and use each
// node's stored box to skip subtrees or stop early. The metric and the filter are members that the
// recursive searches read.
class KdTree {
  public:
    // Needs at least one entry, because the dimension and the initial bounds come from the first.
    // The bounds must be complete before build_tree runs, as they become the root's box.
    KdTree(const std::vector<KdNode>& entries, int kind)
        : nodes(entries), dims(entries.front().coords.size()) {
        set_distance(kind, nullptr);
        bounds_low = entries.front().coords;
        bounds_high = entries.front().coords;
        for (const KdNode& e : entries)
            for (std::size_t j = 0; j < dims; ++j) {
                if (bounds_low[j] > e.coords[j]) bounds_low[j] = e.coords[j];
                if (bounds_high[j] < e.coords[j]) bounds_high[j] = e.coords[j];
            }
        root = build_tree(0, 0, nodes.size());
    }

    // The tree's shape depends on coordinates alone, so the metric can change without a rebuild.
    void set_distance(int kind, const std::vector<double>* weights) {
        distance_kind = kind;
        if (kind == 0)
            metric = std::make_unique<Kdtree::DistanceL0>(weights);
        else if (kind == 1)
            metric = std::make_unique<Kdtree::DistanceL1>(weights);
        else
            metric = std::make_unique<Kdtree::DistanceL2>(weights);
    }

    // Returns up to k entries, nearest first, with distances as the metric gives them; fewer come
    // back when the filter rejects too many. The filter may be null, and it replaces the one from
    // the previous call.
    void k_nearest_neighbors(const std::vector<double>& point, std::size_t k,
                             std::vector<KdNode>& result, std::vector<double>& distances,
                             const Kdtree::KdNodePredicate* filter_) {
        filter = filter_;
        result.clear();
        distances.clear();
        if (k == 0) return;
        Heap heap;
        // With fewer than k entries nothing can be pruned, so they are visited in stored order.
        // That also fixes the order of filter calls.
        if (nodes.size() < k) {
            for (std::size_t i = 0; i < nodes.size(); ++i)
                if (!filter || (*filter)(nodes[i]))
                    heap.push(Kdtree::nn4heap{i, metric->distance(nodes[i].coords, point)});
        } else {
            neighbor_search(point, *root, k, heap);
        }
        // The heap yields the farthest candidate first, so both lists are reversed together to
        // stay paired.
        for (; !heap.empty(); heap.pop()) {
            result.push_back(nodes[heap.top().node_pos]);
            distances.push_back(heap.top().dist);
        }
        std::reverse(result.begin(), result.end());
        std::reverse(distances.begin(), distances.end());
    }

    void range_nearest_neighbors(const std::vector<double>& point, double r,
                                 std::vector<KdNode>& result) {
        result.clear();
        // The L2 metric is compared in squared form: a radius of 3 is tested as 9.
        if (distance_kind == 2) r = r * r;
        std::vector<std::size_t> positions;
        // Results follow the visiting order, not distance, and the filter plays no part here.
        range_search(point, *root, r, positions);
        for (std::size_t p : positions) result.push_back(nodes[p]);
    }

  private:
    struct Node {
        std::size_t node_pos = 0;
        std::size_t split_dim = 0;
        std::vector<double> coords;
        std::unique_ptr<Node> low_child;
        std::unique_ptr<Node> high_child;
        // The region assigned to the subtree, which can be larger than the tight bounds of its
        // entries.
        std::vector<double> box_low;
        std::vector<double> box_high;
    };
    using Heap =
        std::priority_queue<Kdtree::nn4heap, std::vector<Kdtree::nn4heap>, Kdtree::compare_nn4heap>;

    // Builds the subtree for the non-empty range [a, b). The median stays at position m and both
    // recursive ranges leave it out, so node_pos remains valid. For a = 0, b = 5 the node takes 2,
    // the children [0, 2) and [3, 5).
    std::unique_ptr<Node> build_tree(std::size_t depth, std::size_t a, std::size_t b) {
        auto node = std::make_unique<Node>();
        node->box_low = bounds_low;
        node->box_high = bounds_high;
        node->split_dim = depth % dims;
        if (b - a <= 1) {
            node->node_pos = a;
            node->coords = nodes[a].coords;
            return node;
        }
        const std::size_t m = (a + b) / 2;
        std::nth_element(nodes.begin() + static_cast<std::ptrdiff_t>(a),
                         nodes.begin() + static_cast<std::ptrdiff_t>(m),
                         nodes.begin() + static_cast<std::ptrdiff_t>(b),
                         Kdtree::compare_dimension(node->split_dim));
        node->node_pos = m;
        node->coords = nodes[m].coords;
        const std::size_t s = node->split_dim;
        const double c = node->coords[s];
        if (m > a) {
            // The bounds members act as a working box: one side is narrowed to the split value for
            // the child, then restored so the sibling and the callers see their own region.
            const double saved = bounds_high[s];
            bounds_high[s] = c;
            node->low_child = build_tree(depth + 1, a, m);
            bounds_high[s] = saved;
        }
        // A range of two has its median at the upper entry, so it gets a low child only.
        if (b - m > 1) {
            const double saved = bounds_low[s];
            bounds_low[s] = c;
            node->high_child = build_tree(depth + 1, m + 1, b);
            bounds_low[s] = saved;
        }
        return node;
    }

    // Returns true once the search is complete, which makes every caller up the recursion stop.
    // The node itself is tested first, then the near side, then the far side; this order decides
    // ties and the sequence of filter calls.
    bool neighbor_search(const std::vector<double>& point, const Node& node, std::size_t k,
                         Heap& heap) {
        const double d = metric->distance(point, node.coords);
        if (!filter || (*filter)(nodes[node.node_pos])) {
            if (heap.size() < k) {
                heap.push(Kdtree::nn4heap{node.node_pos, d});
            } else if (d < heap.top().dist) {
                heap.pop();
                heap.push(Kdtree::nn4heap{node.node_pos, d});
            }
        }
        // A point exactly on the split value goes to the high side first.
        const bool low_near = point[node.split_dim] < node.coords[node.split_dim];
        const Node* near = low_near ? node.low_child.get() : node.high_child.get();
        const Node* far = low_near ? node.high_child.get() : node.low_child.get();
        if (near && neighbor_search(point, *near, k, heap)) return true;
        // Read after the near side, which may have tightened it. Until k candidates are held,
        // DBL_MAX keeps the search from pruning on a provisional distance.
        double radius = heap.size() < k ? DBL_MAX : heap.top().dist;
        if (far && bounds_overlap_ball(point, radius, *far) &&
            neighbor_search(point, *far, k, heap))
            return true;
        // The far side may have brought closer candidates, so the radius is refreshed before the
        // stopping test.
        if (heap.size() == k) radius = heap.top().dist;
        return ball_within_bounds(point, radius, node);
    }

    // Visits the node, then low, then high; an entry exactly at distance r is included.
    void range_search(const std::vector<double>& point, const Node& node, double r,
                      std::vector<std::size_t>& positions) {
        if (metric->distance(point, node.coords) <= r) positions.push_back(node.node_pos);
        if (node.low_child && bounds_overlap_ball(point, r, *node.low_child))
            range_search(point, *node.low_child, r, positions);
        if (node.high_child && bounds_overlap_ball(point, r, *node.high_child))
            range_search(point, *node.high_child, r, positions);
    }

    // A dimension in which the point lies between the faces adds nothing. With unweighted L1, box
    // (0, 0) to (4, 4), point (7, 8) and dist 6, the sum goes 3, then 7, and the box is skipped. A
    // sum equal to dist still overlaps.
    bool bounds_overlap_ball(const std::vector<double>& point, double dist, const Node& node) {
        double sum = 0.0;
        for (std::size_t i = 0; i < dims; ++i) {
            if (point[i] < node.box_low[i])
                sum += metric->coordinate_distance(point[i], node.box_low[i], i);
            else if (point[i] > node.box_high[i])
                sum += metric->coordinate_distance(point[i], node.box_high[i], i);
            if (sum > dist) return false;
        }
        return true;
    }

    // True only if every face is farther away than dist. A face exactly at dist counts as reached,
    // so the search goes on.
    bool ball_within_bounds(const std::vector<double>& point, double dist, const Node& node) {
        for (std::size_t i = 0; i < dims; ++i)
            if (metric->coordinate_distance(point[i], node.box_low[i], i) <= dist ||
                metric->coordinate_distance(point[i], node.box_high[i], i) <= dist)
                return false;
        return true;
    }

    std::vector<KdNode> nodes;
    std::size_t dims;
    std::vector<double> bounds_low;
    std::vector<double> bounds_high;
    int distance_kind = 2;
    std::unique_ptr<Kdtree::DistanceMeasure> metric;
    // Borrowed from the caller, not owned; it must stay valid throughout the query.
    const Kdtree::KdNodePredicate* filter = nullptr;
    std::unique_ptr<Node> root;
};

}  // namespace reference

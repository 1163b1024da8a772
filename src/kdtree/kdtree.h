// The spatial index behind every neighbour query: a kd-tree built once by median splits, with
// a k-nearest query (optionally filtered) and a fixed-radius query under three distances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

namespace Kdtree {

// An entry that callers put in and get back; the tree carries payload and ordinal untouched.
struct KdNode {
    std::vector<double> coords;
    void* payload;          // not owned
    std::int32_t ordinal;

    explicit KdNode(const std::vector<double>& coords, void* payload = nullptr,
                    std::int32_t ordinal = -1)
        : coords(coords), payload(payload), ordinal(ordinal) {}
};

// A node of the tree as the searches walk it. The tree keeps no node records: its entries are
// stored in in-order sequence, so the subtree over the entry positions [begin, end) stands for
// the entry at node_pos = (begin + end) / 2, its low child is the subtree over
// [begin, node_pos) and its high child the one over [node_pos + 1, end). A node's box is its
// parent's box with the split coordinate cut at the parent's value; the searches rebuild the
// boxes along their path instead of storing one per node.
struct kdtree_node {
    std::size_t node_pos;
    std::size_t split_dim;  // depth modulo the dimension
    std::size_t begin;
    std::size_t end;
    std::size_t depth;

    bool has_low_child() const { return node_pos > begin; }
    bool has_high_child() const { return end - node_pos > 1; }
};

// Candidate of a k-nearest query: an entry position in the tree and its distance.
struct nn4heap {
    std::size_t node_pos;
    double dist;
};

// Makes the standard priority queue a max-heap: its top is the farthest candidate.
struct compare_nn4heap {
    bool operator()(const nn4heap& a, const nn4heap& b) const { return a.dist < b.dist; }
};

using SearchQueue = std::priority_queue<nn4heap, std::vector<nn4heap>, compare_nn4heap>;

// Orders entries by one coordinate, as the median selection of the build does (the build
// applies it to the entries' positions rather than to the entries themselves).
// Plain < on numbers; a NaN coordinate sorts after every number, so the selection that
// builds the tree always sees a strict weak ordering.
inline bool coordinate_less(double a, double b) { return a < b || (a == a && b != b); }

struct compare_dimension {
    explicit compare_dimension(std::size_t dim) : d(dim) {}
    bool operator()(const KdNode& p, const KdNode& q) const {
        return coordinate_less(p.coords[d], q.coords[d]);
    }
    std::size_t d;
};

class DistanceMeasure {
public:
    virtual ~DistanceMeasure() {}
    virtual double distance(const std::vector<double>& p, const std::vector<double>& q) = 0;
    virtual double coordinate_distance(double x, double y, std::size_t i) = 0;
};

// Kind 0: maximum of the coordinate differences.
class DistanceL0 : virtual public DistanceMeasure {
public:
    explicit DistanceL0(const std::vector<double>* weights = nullptr);
    double distance(const std::vector<double>& p, const std::vector<double>& q) override;
    double coordinate_distance(double x, double y, std::size_t i) override;

private:
    std::unique_ptr<std::vector<double>> weights;
};

// Kind 1: sum of the coordinate differences.
class DistanceL1 : virtual public DistanceMeasure {
public:
    explicit DistanceL1(const std::vector<double>* weights = nullptr);
    double distance(const std::vector<double>& p, const std::vector<double>& q) override;
    double coordinate_distance(double x, double y, std::size_t i) override;

private:
    std::unique_ptr<std::vector<double>> weights;
};

// Kind 2 and every other kind: squared Euclidean distance, no square root.
class DistanceL2 : virtual public DistanceMeasure {
public:
    explicit DistanceL2(const std::vector<double>* weights = nullptr);
    double distance(const std::vector<double>& p, const std::vector<double>& q) override;
    double coordinate_distance(double x, double y, std::size_t i) override;

private:
    std::unique_ptr<std::vector<double>> weights;
};

// Filter of the k-nearest query; the base class lets every entry pass.
class KdNodePredicate {
public:
    virtual ~KdNodePredicate() {}
    virtual bool operator()(const KdNode&) const { return true; }
};

class KdTree {
public:
    // Builds over a copy of *entries; every entry must have as many coordinates as the first.
    KdTree(const std::vector<KdNode>* entries, int kind);
    ~KdTree();
    KdTree(const KdTree&) = delete;
    KdTree& operator=(const KdTree&) = delete;

    void set_distance(int kind, const std::vector<double>* weights = nullptr);

    // Copies of the k nearest entries that pass filter (null: all), nearest first. A null
    // result or distances pointer means the caller does not want that output.
    void k_nearest_neighbors(const std::vector<double>& point, std::size_t k,
                             std::vector<KdNode>* result, std::vector<double>* distances,
                             KdNodePredicate* filter = nullptr);
    // Copies of all entries within distance r (inclusive), in tree order.
    void range_nearest_neighbors(const std::vector<double>& point, double r,
                                 std::vector<KdNode>* result);

    // Lean forms of the two queries for the library's hot paths: the same search with the
    // same results and tie order, but reporting positions in the caller's entry vector and
    // reusing the caller's buffers (which they overwrite), so a query allocates nothing once
    // the buffers have grown. No filter. point holds point_dims coordinates.
    void k_nearest_positions(const double* point, std::size_t point_dims, std::size_t k,
                             std::vector<std::size_t>& positions, std::vector<double>& distances);
    void range_positions(const double* point, std::size_t point_dims, double r,
                         std::vector<std::size_t>& positions);

    std::size_t size() const { return nodes.size(); }

private:
    std::size_t build_tree(std::size_t depth, std::size_t a, std::size_t b);
    kdtree_node root_node();
    kdtree_node child(const kdtree_node& node, bool low);
    bool neighbor_search(const std::vector<double>& point, const kdtree_node& node,
                         std::size_t k, SearchQueue* heap);
    void range_search(const std::vector<double>& point, const kdtree_node& node, double r,
                      std::vector<std::size_t>* positions);
    bool bounds_overlap_ball(const std::vector<double>& point, double dist,
                             const kdtree_node& node) const;
    bool ball_within_bounds(const std::vector<double>& point, double dist,
                            const kdtree_node& node) const;
    const double* node_box_low(const kdtree_node& node) const;
    const double* node_box_high(const kdtree_node& node) const;
    void check_dimension(std::size_t point_dims) const;

    std::vector<double> bounds_low;
    std::vector<double> bounds_high;
    int distance_kind = -1;
    std::unique_ptr<DistanceMeasure> metric;
    std::vector<double> metric_weights;  // copy of the active weights, for the lean queries
    bool metric_weighted = false;
    KdNodePredicate* filter = nullptr;
    std::vector<KdNode> nodes;  // in-order: nodes[i] is the entry of the node with node_pos i
    std::size_t dims = 0;
    std::size_t root = 0;  // node_pos of the root
    std::size_t depth_of_tree = 0;

    std::vector<double> node_coords;          // coordinates of nodes[i] at i * dims
    std::vector<std::size_t> entry_position;  // caller's position of nodes[i]
    std::vector<double> path_boxes;  // box of the searched node at each depth: low, then high
    std::vector<nn4heap> lean_heap;  // reused by k_nearest_positions
    std::vector<double> lean_box;    // reused by the lean queries
};

}  // namespace Kdtree

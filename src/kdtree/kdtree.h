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

// The nodes live in one array in which a node's index is the position of the entry it stands
// for (an in-order layout), so node_pos is also the node's own index; children are indices
// into that array, and the node's coordinates and box corners are kept in flat arrays of the
// tree at node_pos * dims.
struct kdtree_node {
    static constexpr std::size_t no_child = static_cast<std::size_t>(-1);

    std::size_t node_pos = 0;
    std::size_t split_dim = 0;
    std::size_t low_child = no_child;   // entries before the median
    std::size_t high_child = no_child;  // entries after the median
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

struct compare_dimension {
    explicit compare_dimension(std::size_t dim) : d(dim) {}
    bool operator()(const KdNode& p, const KdNode& q) const { return p.coords[d] < q.coords[d]; }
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
    bool neighbor_search(const std::vector<double>& point, std::size_t node, std::size_t k,
                         SearchQueue* heap);
    void range_search(const std::vector<double>& point, std::size_t node, double r,
                      std::vector<std::size_t>* positions);
    bool bounds_overlap_ball(const std::vector<double>& point, double dist, std::size_t node);
    bool ball_within_bounds(const std::vector<double>& point, double dist, std::size_t node);
    void check_dimension(std::size_t point_dims) const;

    std::vector<double> bounds_low;
    std::vector<double> bounds_high;
    int distance_kind = -1;
    std::unique_ptr<DistanceMeasure> metric;
    std::vector<double> metric_weights;  // copy of the active weights, for the lean queries
    bool metric_weighted = false;
    KdNodePredicate* filter = nullptr;
    std::vector<KdNode> nodes;
    std::size_t dims = 0;
    std::size_t root = kdtree_node::no_child;

    // flat realisation of the nodes (see kdtree_node)
    std::vector<kdtree_node> tree;
    std::vector<double> node_coords;  // coordinates of node i at i * dims
    std::vector<double> box_low;      // box corners of node i at i * dims
    std::vector<double> box_high;
    std::vector<std::size_t> entry_position;  // caller's position of the entry at each node
    std::vector<nn4heap> lean_heap;           // reused by k_nearest_positions
};

}  // namespace Kdtree

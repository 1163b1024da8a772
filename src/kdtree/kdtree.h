// The spatial index behind every neighbour query: a kd-tree built once by median splits, with
// a k-nearest query (optionally filtered) and a fixed-radius query under three distances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Kdtree {

// An entry that callers put in and get back; the tree carries payload and ordinal untouched.
struct KdNode {
    std::vector<double> coords;
    void* payload;  // not owned
    std::int32_t ordinal;

    explicit KdNode(const std::vector<double>& coords, void* payload = nullptr,
                    std::int32_t ordinal = -1)
        : coords(coords), payload(payload), ordinal(ordinal) {}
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

// What a const query works in; the query overwrites it. One per thread that queries.
struct QueryScratch {
    std::vector<nn4heap> candidates;
    std::vector<double> box;
    std::size_t visits = 0;  // nodes the last query with this scratch visited
};

// The copying queries and the lean ones without a scratch are not to be called from two threads
// at once: they reuse the tree's buffers and store their filter in the tree. The const lean
// queries are: many threads may run them on one tree, each with its own buffers.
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

    // Lean forms of the two queries for the library's hot paths: the public queries are these
    // followed by copying, so results and tie order are the same, but they report positions
    // in the caller's entry vector and reuse the caller's buffers (which they overwrite), so a
    // query allocates nothing once the buffers have grown. No filter. point holds point_dims
    // coordinates.
    void k_nearest_positions(const double* point, std::size_t point_dims, std::size_t k,
                             std::vector<std::size_t>& positions, std::vector<double>& distances);
    void range_positions(const double* point, std::size_t point_dims, double r,
                         std::vector<std::size_t>& positions);

    // The same two lean queries in const form, with the same results and tie order: every
    // buffer is the caller's.
    void k_nearest_positions(const double* point, std::size_t point_dims, std::size_t k,
                             std::vector<std::size_t>& positions, std::vector<double>& distances,
                             QueryScratch& scratch) const;
    void range_positions(const double* point, std::size_t point_dims, double r,
                         std::vector<std::size_t>& positions, QueryScratch& scratch) const;

    std::size_t size() const { return nodes.size(); }
    // Nodes the last query without a scratch of its own visited (a repeated search counted
    // too): the work of a search, for tests and benchmarks. A query with a scratch leaves its
    // count in the scratch.
    std::size_t last_visits() const { return scratch.visits; }

  private:
    void build_tree(std::size_t depth, std::size_t a, std::size_t b);
    void nearest_positions(const double* point, std::size_t point_dims, std::size_t k,
                           const KdNodePredicate* pass, std::vector<std::size_t>& positions,
                           std::vector<double>& distances, QueryScratch& scratch) const;
    void check_dimension(std::size_t point_dims) const;

    std::vector<double> bounds_low;  // box of all entries
    std::vector<double> bounds_high;
    int distance_kind = -1;
    std::vector<double> weights;  // copy of the active weights
    bool weighted = false;
    KdNodePredicate* filter = nullptr;  // of the running k-nearest query
    std::vector<KdNode> nodes;          // the caller's entries, in the caller's order
    std::size_t dims = 0;

    // The tree keeps no node records: the nodes' coordinates are stored in in-order sequence,
    // so the subtree over the positions [begin, end) stands for the node with
    // node_pos = (begin + end) / 2, its low child is the subtree over [begin, node_pos) and its
    // high child the one over [node_pos + 1, end). A node's box is its parent's box with the
    // split coordinate cut at the parent's value; the search rebuilds the boxes along its path
    // instead of storing one per node.
    std::vector<double> node_coords;          // coordinates of the node with node_pos i at i * dims
    std::vector<std::size_t> entry_position;  // caller's position of the node with node_pos i
    QueryScratch scratch;                     // of the queries that take none
    std::vector<std::size_t> found;           // positions found by a public query, before copying
    std::vector<double> found_distances;      // their distances when the caller wants none
};

}  // namespace Kdtree

// The minimum spanning tree of a cluster's points under squared Euclidean distance, for gap
// splitting. Edges are ordered strictly (weight, NaN after every number, then the pair of
// positions), which makes the tree unique: whatever method builds it, the edges are the ones
// Kruskal over all pairs sorted this way accepts.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "geometry/edge.h"

// The strict total order on edges. Quiet comparisons keep the floating-point flags clean for
// NaN weights.
inline bool edge_before(double wa, std::size_t ua, std::size_t va, double wb, std::size_t ub,
                        std::size_t vb) {
    if (std::isless(wa, wb)) return true;
    if (std::isless(wb, wa)) return false;
    const bool a_nan = std::isnan(wa);
    const bool b_nan = std::isnan(wb);
    if (a_nan != b_nan) return b_nan;
    return ua != ub ? ua < ub : va < vb;
}

inline bool edge_less(const Edge& a, const Edge& b) {
    return edge_before(a.weight, a.u, a.v, b.weight, b.u, b.v);
}

// Appends the n - 1 tree edges of the cluster (positions in it, u < v, weights with the bits
// create_edges gives them) in the order above. A kd-tree finds each component's lightest
// edge out in Boruvka rounds, in about n log² n time; up to 64 points, and clouds with a
// coordinate that is not a number or beyond ±1e150, go through the quadratic Prim's method
// instead. Memory linear in n.
void euclidean_mst(std::vector<Edge>& tree, const std::vector<std::size_t>& cluster,
                   const PointCloud& cloud);

// The same tree, from the tree of a part of the cluster (part ascending, part_tree over
// positions in part as the call above gives it, cluster ascending and holding all of part);
// quick when the part is most of the cluster. Anything else is worked out anew.
void euclidean_mst_grown(std::vector<Edge>& tree, const std::vector<std::size_t>& cluster,
                         const std::vector<std::size_t>& part, const std::vector<Edge>& part_tree,
                         const PointCloud& cloud);

// The same tree by Prim's method over all pairs, quadratic in time, linear in memory.
void euclidean_mst_prim(std::vector<Edge>& tree, const std::vector<std::size_t>& cluster,
                        const PointCloud& cloud);

// A tree edge with its Euclidean length rather than the squared one.
struct TreeEdge {
    std::size_t u;  // position in the caller's point list; u < v
    std::size_t v;
    double length;
};

// The same tree for finite points cloud[points[i]], with Euclidean lengths, in the same order.
std::vector<TreeEdge> euclidean_mst(const std::vector<std::size_t>& points,
                                    const PointCloud& cloud);

// The middle length of that tree's edges (the upper of the two middles of an even count): the
// spacing of the points; 0 for fewer than two points.
double middle_tree_edge(const std::vector<std::size_t>& points, const PointCloud& cloud);

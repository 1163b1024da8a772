// Splitting of point clusters at gaps: the minimum spanning tree of a cluster is cut at every
// edge longer than dmax, and the pieces that remain become clusters of their own.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "geometry/edge.h"

// Splits one cluster of point indices and appends the pieces of at least min_size points
// to out; when no tree edge exceeds dmax the whole cluster is appended whatever its size.
// Memory grows linearly with the cluster size; the pieces and the order inside them are those
// of the all-pairs path below (create_edges, mst, remove_edge, create_adj, dfs_util) whenever
// the pairwise distances are distinct.
void max_step(std::vector<std::vector<std::size_t>>& out, const std::vector<std::size_t>& cluster,
              const PointCloud& cloud, double dmax, std::size_t min_size);

// Appends an edge for every pair of positions, then sorts the whole vector by weight.
// Quadratic in time and memory.
void create_edges(std::vector<Edge>& edges, const PointCloud& cloud,
                  const std::vector<std::size_t>& cluster);

// Appends the edges of a minimum spanning forest over n vertices, in order of acceptance.
// edges must already be sorted by weight.
void mst(const std::vector<Edge>& edges, std::vector<Edge>& out, std::size_t n);

// Erases every edge whose weight exceeds dmax * dmax, keeping the order of the others.
void remove_edge(std::vector<Edge>& edges, double dmax);

// Fills adjacency lists (one per vertex, all empty on entry) from the edges.
void create_adj(std::vector<std::vector<std::size_t>>& adj, std::vector<Edge> edges);

// Appends to component the point indices of the piece that contains position start, in
// depth-first order, and marks its positions visited.
void dfs_util(std::vector<std::size_t>& component, std::size_t start, std::vector<bool>& visited,
              const std::vector<std::size_t>& cluster,
              const std::vector<std::vector<std::size_t>>& adj);

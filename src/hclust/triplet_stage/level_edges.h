// The edges of the complete graph of triplets whose weight equals the height at which the
// single linkage merges their ends: the minimum spanning tree's edges and every edge that ties
// with the merge it crosses. Prim's algorithm over these alone takes the steps it takes over
// the complete graph (sparse_prim.h), ties and all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hclust/dendrogram.h"
#include "hclust/triplet_stage/line_tree.h"
#include "hclust/triplet_stage/triplet_spanning_tree.h"
#include "triplets/metric.h"

struct LevelEdgeStats {
    std::uint64_t queries = 0;
    std::uint64_t exact = 0;
    std::uint64_t nodes = 0;
    std::uint64_t edges = 0;
};

// spanning: a minimum spanning tree of the tree's lines (triplet_spanning_tree). Fills edges
// with every pair (a, b), a < b, whose weight metric(lines[a], lines[b]) is no more than the
// height of the merge that joins a and b, sorted by (a, b) and each once. Each merge is
// searched from its smaller side: every line of it against the lines beyond it within the
// merge's height; a line whose nearest lines reach beyond that height is answered from them,
// and one that the spanning tree's queries showed to have no edge out that light is passed over.
// Returns false when more than max_edges turn up, when an edge lighter than its merge does (so
// the spanning tree was not minimal), or once the work passes work_limit (0: no limit; counted
// as triplet_spanning_tree counts it). Uses every OpenMP thread; checks for interrupts on the
// calling thread.
bool level_edges(const LineTree& tree, const ScaleTripletMetric& metric,
                 const NearestLines& nearest, const std::vector<LineReach>& reaches,
                 const std::vector<merge_step>& spanning, std::vector<merge_step>& edges,
                 std::size_t max_edges, double work_limit = 0.0, LevelEdgeStats* stats = nullptr);

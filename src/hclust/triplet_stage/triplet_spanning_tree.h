// The minimum spanning tree of triplets under the triplet metric, without the distance matrix
// and without a scan of all pairs: Borůvka's rounds over the kd-tree of lines.
#pragma once

#include <cstdint>
#include <vector>

#include "hclust/dendrogram.h"
#include "hclust/triplet_stage/line_tree.h"
#include "triplets/metric.h"

struct SpanningTreeStats {
    std::uint64_t rounds = 0;
    std::uint64_t queries = 0;
    std::uint64_t exact = 0;
    std::uint64_t nodes = 0;
};

// Appends the N - 1 edges (a, b, weight), a < b input indices, of the minimum spanning tree of
// the complete graph over the tree's lines weighted by metric(lines[a], lines[b]), where among
// edges of equal weight the lexicographically smaller (a, b) is lighter: the one minimum
// spanning tree of that strict order, for any number of threads. The lines must satisfy
// lines_fit_tree (triplet_bounds.h). Returns false, appending nothing, once the work passes
// work_limit (0: no limit), counted in prunings of one pair (a metric evaluation counts 32, a
// subtree's bound 4). Uses every OpenMP thread; checks for interrupts on the calling thread.
bool triplet_spanning_tree(const LineTree& tree, const ScaleTripletMetric& metric,
                           std::vector<merge_step>& edges, double work_limit = 0.0,
                           SpanningTreeStats* stats = nullptr);

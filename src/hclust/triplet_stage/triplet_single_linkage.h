// Single linkage of triplets without the distance matrix: the minimum spanning tree takes
// each distance from the metric when it needs it, at most once per pair, so memory stays
// linear. Pairs that a rigorous bound shows cannot lower a vertex's distance to the tree are
// skipped; every distance that is computed is the metric's own, so the result is the one the
// matrix would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hclust/triplet_stage/level_edges.h"
#include "hclust/triplet_stage/perpendicular_filter.h"
#include "hclust/triplet_stage/triplet_spanning_tree.h"
#include "triplets/metric.h"

struct PrunedLinkageOptions {
    FilterKernel kernel = FilterKernel::scalar;
    // a step is shared among threads from this many live vertices, in chunks of at least
    // min_chunk (a pruned vertex costs about a nanosecond: smaller shares would measure only
    // the synchronisation)
    std::size_t parallel_from = 8192;
    std::size_t min_chunk = 4096;
    // from this many triplets on, the steps come from the spanning tree (see below): below it
    // the scan costs less CPU time (measured: 55,000 triplets of a 2-D cloud, 3.6 s against
    // 5.7; 366,476, 194 s against 216; 304,006 of a 3-D cloud, 160 s against 184), though on a
    // machine busy with other work the tree's coarser shares keep its wall time far shorter
    std::size_t tree_from = 300000;
    // the kd-tree of lines: a spread of the axes' outer products counts as this many scales
    // of the metric when it chooses where to split; at most this many lines in a leaf
    double axis_weight = 16.0;
    std::size_t leaf_size = 16;
    // nearest lines kept per triplet (they answer most of the tree's searches)
    std::size_t nearest = 8;
    // the tree gives up after about this many times as much work as there are pairs (the
    // scan's filter costs about one such unit a pair); 0: never
    double tree_work = 0.5;
};

// What a run did: pairs of the tree's growth and how many of them needed the exact metric.
struct PrunedLinkageStats {
    std::uint64_t pairs = 0;
    std::uint64_t exact = 0;
    bool from_tree = false;  // the steps came from the spanning tree, not from the scan
    SpanningTreeStats tree;
    LevelEdgeStats level;
};

// The dendrogram hclust_fast gives with method 0 for the matrix of metric(lines[i], lines[j]),
// bit for bit: merge (2(N-1) ints) and height (N-1). N >= 1. Uses every OpenMP thread and
// checks for interrupts between steps. The first form uses chosen_filter_kernel().
// From options.tree_from triplets on, the same steps come without a scan of all pairs: the
// minimum spanning tree (triplet_spanning_tree.h), the edges that tie with its merges
// (level_edges.h), and Prim's algorithm over those (sparse_prim.h). The scan runs instead where
// the kd-tree's bounds do not hold for the lines (lines_fit_tree), where the tree has worked
// about half as long as the scan would, or where ties leave more than 8 edges per triplet.
void triplet_single_linkage(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                            int* merge, double* height);
void triplet_single_linkage(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                            int* merge, double* height, const PrunedLinkageOptions& options,
                            PrunedLinkageStats* stats = nullptr);

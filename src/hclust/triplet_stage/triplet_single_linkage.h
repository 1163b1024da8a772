// Single linkage of triplets without the distance matrix: the minimum spanning tree takes
// each distance from the metric when it needs it, at most once per pair, so memory stays
// linear. Pairs that a rigorous bound shows cannot lower a vertex's distance to the tree are
// skipped; every distance that is computed is the metric's own, so the result is the one the
// matrix would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hclust/triplet_stage/perpendicular_filter.h"
#include "triplets/metric.h"

struct PrunedLinkageOptions {
    FilterKernel kernel = FilterKernel::scalar;
    // a step is shared among threads from this many live vertices, in chunks of at least
    // min_chunk (a pruned vertex costs about a nanosecond: smaller shares would measure only
    // the synchronisation)
    std::size_t parallel_from = 8192;
    std::size_t min_chunk = 4096;
};

// What a run did: pairs of the tree's growth and how many of them needed the exact metric.
struct PrunedLinkageStats {
    std::uint64_t pairs = 0;
    std::uint64_t exact = 0;
};

// The dendrogram hclust_fast gives with method 0 for the matrix of metric(lines[i], lines[j]),
// bit for bit: merge (2(N-1) ints) and height (N-1). N >= 1. Uses every OpenMP thread and
// checks for interrupts between steps. The first form uses chosen_filter_kernel().
void triplet_single_linkage(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                            int* merge, double* height);
void triplet_single_linkage(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                            int* merge, double* height, const PrunedLinkageOptions& options,
                            PrunedLinkageStats* stats = nullptr);

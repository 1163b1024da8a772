// The minimum spanning tree of triplets under the triplet metric, without the distance matrix
// and without a scan of all pairs: each line's nearest lines, then Borůvka's rounds over the
// kd-tree of lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hclust/dendrogram.h"
#include "hclust/triplet_stage/line_tree.h"
#include "triplets/metric.h"

// Each line's k nearest other lines, nearest first, by tree position: the first k in the order
// of (distance, input index), ties included in that order. A list with fewer lines than k ends
// in +inf and -1. The lists are exact: every line beyond the list comes after its last entry.
struct NearestLines {
    std::size_t k = 0;
    std::vector<double> distance;       // [p * k + j]
    std::vector<std::int32_t> partner;  // [p * k + j], a tree position
    // the distance within which the list holds every line: its last entry's, +inf when short
    double reach(std::int32_t p) const { return distance[static_cast<std::size_t>(p) * k + k - 1]; }
};

// What a query learnt about a line: its lightest edge out of its component then weighed
// `lightest`, and every edge inside that component weighed no more than `inside`. So in any
// cluster of the single linkage below a height above `inside`, no edge out of the cluster
// from this line is lighter than `lightest`.
struct LineReach {
    std::int32_t position;  // tree position
    double inside;
    double lightest;
};

struct SpanningTreeStats {
    std::uint64_t rounds = 0;
    std::uint64_t queries = 0;
    std::uint64_t exact = 0;
    std::uint64_t nodes = 0;
};

// The lists of every line of the tree. The lines must satisfy lines_fit_tree (triplet_bounds.h).
// Uses every OpenMP thread; checks for interrupts on the calling thread.
NearestLines nearest_lines(const LineTree& tree, const ScaleTripletMetric& metric, std::size_t k,
                           SpanningTreeStats* stats = nullptr);

// Appends the N - 1 edges (a, b, weight), a < b input indices, of the minimum spanning tree of
// the complete graph over the tree's lines weighted by metric(lines[a], lines[b]), where among
// edges of equal weight the lexicographically smaller (a, b) is lighter: the one minimum
// spanning tree of that strict order, for any number of threads. Returns false, appending
// nothing, once the work passes work_limit (0: no limit), counted in prunings of one pair (a
// metric evaluation counts 32, a subtree's bound 4). Uses every OpenMP thread; checks for
// interrupts on the calling thread.
// When reaches is given, it gets what the queries learnt, sorted by position.
bool triplet_spanning_tree(const LineTree& tree, const ScaleTripletMetric& metric,
                           const NearestLines& nearest, std::vector<merge_step>& edges,
                           double work_limit = 0.0, SpanningTreeStats* stats = nullptr,
                           std::vector<LineReach>* reaches = nullptr);

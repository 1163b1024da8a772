// Prim's algorithm from observation 0 over a sparse graph, with the choices of the triplet
// single linkage's scan: the first smallest distance to the tree in vertex order next.
#pragma once

#include <cstdint>
#include <vector>

#include "hclust/dendrogram.h"

// edges: (a, b, weight) with a < b, none NaN. Fills steps with the n - 1 steps (last, next, d):
// last the vertex that joined the tree before, next the one that joins now, d its distance to
// the tree, d = min(d, weight) kept only for the edges given. Where the edges hold every edge
// of the complete graph whose weight equals the height at which the single linkage joins its
// ends (level_edges.h), these are the steps over the complete graph: the vertex the complete
// graph's scan takes at a step reaches the tree at the step's least distance, over an edge that
// crosses the tree's boundary at that least weight, and such an edge is one of those; every
// other vertex is no nearer here than there. Returns false when the edges do not connect the
// n vertices. Checks for interrupts.
bool sparse_prim(std::int32_t n, const std::vector<merge_step>& edges,
                 std::vector<merge_step>& steps);

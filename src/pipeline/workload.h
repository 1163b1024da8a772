// What a request will cost before it runs: the triplets it can make and the pairs of them
// the clustering measures, and a warning when that is far beyond what a cloud needs.
#pragma once

#include <cstddef>
#include <string>

#include "pipeline/parameters.h"

// Most triplets the pipeline can make on `points` points: each point keeps at most n of the
// pairs of its min(k, points - 1) neighbours.
double triplet_bound(std::size_t points, const QuorvelParameters& params);

// Empty when the request suits the cloud; otherwise one "[quorvel] warning: ..." sentence
// (no line end) for front ends to show before the work. It warns when n makes more than
// ten triplets per point (a curve needs two) and the clustering would measure over a
// billion pairs of them, which takes minutes.
std::string workload_warning(std::size_t points, const QuorvelParameters& params);

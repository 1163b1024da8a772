// Single linkage of triplets as it was before pruning: Prim's algorithm evaluating the metric
// for every pair, shared among threads from 256 distances on. The reference the pruned form
// must match bit for bit, and its baseline in the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "hclust/dendrogram.h"
#include "hclust/single_linkage.h"
#include "triplets/metric.h"

namespace reference {

struct PlainTripletDistance {
    const TripletLine* lines;
    const ScaleTripletMetric* metric;

    double operator()(std::int32_t i, std::int32_t j) const {
        return (*metric)(lines[i], lines[j]);
    }
};

inline void plain_triplet_single_linkage(const std::vector<TripletLine>& lines,
                                         const ScaleTripletMetric& metric, int* merge,
                                         double* height) {
    const int n = static_cast<int>(lines.size());
    cluster_result steps(n);
    if (n > 1) {
        single_linkage(n, PlainTripletDistance{lines.data(), &metric}, steps, 256,
                       std::size_t(1) << 21);
    }
    std::unique_ptr<int[]> order(new int[n]);
    generate_R_dendrogram<false>(merge, height, order.get(), steps, n);
}

}  // namespace reference

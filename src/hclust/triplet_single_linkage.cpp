// Single linkage over triplet distances computed on the fly.
#include "hclust/triplet_single_linkage.h"

#include <cstdint>
#include <memory>

#include "hclust/dendrogram.h"
#include "hclust/single_linkage.h"

namespace {

// D(i, j) for i < j, exactly as the matrix would hold it.
struct TripletDistance {
    const TripletLine* lines;
    const ScaleTripletMetric* metric;

    double operator()(std::int32_t i, std::int32_t j) const { return (*metric)(lines[i], lines[j]); }
};

// A step with fewer distances than this is over before other threads would have woken up.
constexpr std::size_t parallel_from = 256;
// About 70 ms of work on one core between interrupt checks.
constexpr std::size_t check_every = std::size_t(1) << 21;

}  // namespace

void triplet_single_linkage(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                            int* merge, double* height) {
    const int n = static_cast<int>(lines.size());
    cluster_result steps(n);
    if (n > 1) {
        single_linkage(n, TripletDistance{lines.data(), &metric}, steps, parallel_from, check_every);
    }
    // the leaf order is part of the conversion but not of this function's result
    std::unique_ptr<int[]> order(new int[n]);
    generate_R_dendrogram<false>(merge, height, order.get(), steps, n);
}

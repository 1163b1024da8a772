// Parallel fill of the triplet distance matrix. Each block of the matrix is cut into equal
// runs of pairs rather than rows, so that the short rows at the end balance as well as the
// long ones at the start.
#include "hclust/triplet_stage/distance_fill.h"

#include <algorithm>
#include <cstddef>

#include "hclust/condensed_matrix.h"
#include "hclust/parallel/interrupt_pacer.h"
#include "parallel/thread_room.h"
#include "parallel/threads.h"

namespace {

// About 0.1 s of work on one core: the longest an interrupt waits for the next check.
constexpr std::size_t pairs_per_block = std::size_t(1) << 22;
// Below this a block is not worth waking other threads for.
constexpr std::size_t parallel_from = 8192;
constexpr std::size_t runs_per_block = 32;

// Position of D(i, i + 1), where row i starts.
std::size_t row_start(std::size_t n, std::size_t i) { return condensed_index(n, i, i + 1); }

// Elements begin ... end - 1 of the matrix.
void fill_run(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric, double* out,
              std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    const std::size_t n = lines.size();
    // the last row that starts at or before begin
    std::size_t lo = 0;
    std::size_t hi = n - 2;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (row_start(n, mid) <= begin) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    std::size_t i = lo;
    std::size_t j = begin - row_start(n, i) + i + 1;
    std::size_t k = begin;
    while (k < end) {
        const TripletLine li = lines[i];
        const std::size_t stop = std::min(n, j + (end - k));
        for (; j < stop; ++j, ++k) out[k] = metric(li, lines[j]);
        ++i;
        j = i + 1;
    }
}

}  // namespace

void fill_distance_matrix(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                          double* out) {
    const std::size_t total = condensed_size(lines.size());
    [[maybe_unused]] const int threads = usable_threads();
    for (std::size_t begin = 0; begin < total; begin += pairs_per_block) {
        const std::size_t end = std::min(total, begin + pairs_per_block);
#ifdef _OPENMP
        if (threads > 1 && end - begin >= parallel_from) {
            // runs claimed as threads come free: a thread the system sets aside for a
            // while holds up the block by one run at most
            const std::size_t length = end - begin;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
            for (std::size_t run = 0; run < runs_per_block; ++run) {
                fill_run(lines, metric, out, begin + length * run / runs_per_block,
                         begin + length * (run + 1) / runs_per_block);
            }
        } else
#endif
        {
            fill_run(lines, metric, out, begin, end);
        }
        InterruptPacer::check();
    }
}

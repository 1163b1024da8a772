// Single linkage as a minimum spanning tree grown from observation 0 (Prim's algorithm on a
// dense graph). A template over the distance so that distances need not come from a stored
// matrix: dist(i, j) is called with i < j only. The scan of a step can be shared among
// threads without changing a single bit of the result.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "hclust/active_indices.h"
#include "hclust/dendrogram.h"
#include "hclust/parallel/interrupt_pacer.h"
#include "hclust/parallel/ticket_board.h"
#include "parallel/thread_room.h"
#include "parallel/threads.h"

namespace single_linkage_detail {

struct Nearest {
    std::int32_t index;
    double distance;
};

// Lowers d[i] to the distance from i to `last` for the active i = a[begin ... end - 1] and
// returns the first smallest d[i] among them ({-1, +inf} when all are +inf). Positions
// below `split` hold indices below `last`.
template <typename Distance>
Nearest relax(const Distance& dist, const std::int32_t* a, std::size_t begin, std::size_t end,
              std::size_t split, std::int32_t last, double* d) {
    Nearest best{-1, std::numeric_limits<double>::infinity()};
    const std::size_t mid = std::min(std::max(begin, split), end);
    for (std::size_t k = begin; k < mid; ++k) {
        const std::int32_t i = a[k];
        const double t = dist(i, last);
        // always stored: a branch here would be mispredicted half of the time. A NaN t
        // leaves d[i] as it was: no edge.
        const double v = d[i] > t ? t : d[i];
        d[i] = v;
        if (v < best.distance) best = Nearest{i, v};
    }
    for (std::size_t k = mid; k < end; ++k) {
        const std::int32_t i = a[k];
        const double t = dist(last, i);
        const double v = d[i] > t ? t : d[i];
        d[i] = v;
        if (v < best.distance) best = Nearest{i, v};
    }
    return best;
}

// One step's scan for the threads' ticket board: chunk k of the positions 1 ... count of a.
template <typename Distance>
struct ScanWork {
    const Distance* dist = nullptr;
    double* d = nullptr;
    const std::int32_t* a = nullptr;
    std::size_t count = 0;
    std::size_t split = 0;
    std::int32_t last = 0;

    Nearest operator()(std::uint32_t k, std::uint32_t chunks) const {
        const std::size_t begin = 1 + count * k / chunks;
        const std::size_t end = 1 + count * (k + 1) / chunks;
        return relax(*dist, a, begin, end, split, last, d);
    }
};

template <typename Distance>
class ScanBoard {
  public:
    ScanBoard(const Distance& dist, double* d, std::size_t max_chunks)
        : dist_(dist), d_(d), board_(max_chunks) {}

    // Calling thread: shares out the scan of positions 1 ... count of a and takes part in
    // it; returns the first smallest d over the chunks in order, starting from `start`.
    Nearest scan(const std::int32_t* a, std::size_t count, std::size_t split, std::int32_t last,
                 std::uint32_t chunks, Nearest start) {
        board_.run(ScanWork<Distance>{&dist_, d_, a, count, split, last}, chunks);
        for (std::uint32_t k = 0; k < chunks; ++k) {
            if (board_.result(k).distance < start.distance) start = board_.result(k);
        }
        return start;
    }

    void help() { board_.help(); }
    void finish() { board_.finish(); }

  private:
    const Distance& dist_;
    double* const d_;
    TicketBoard<Nearest, ScanWork<Distance>> board_;
};

}  // namespace single_linkage_detail

// Appends n - 1 steps (last, next, d) naming observations; the presorted = false conversion
// turns them into the dendrogram. n >= 2. A NaN distance counts as no edge at all: it never
// wins a comparison, and a height is +inf only where no finite path joins the two parts.
// A step whose scan covers at least `parallel_from` distances is shared among the OpenMP
// threads; the interrupt check runs on the calling thread once per `check_every`
// distances, between steps.
template <typename Distance>
void single_linkage(std::int32_t n, const Distance& dist, cluster_result& steps,
                    std::size_t parallel_from = std::numeric_limits<std::size_t>::max(),
                    std::size_t check_every = std::size_t(1) << 22) {
    using single_linkage_detail::Nearest;

    ActiveIndices active(n);
    // d[i]: smallest distance found so far from i to the tree
    std::unique_ptr<double[]> d(new double[n]);
    InterruptPacer pacer(check_every);

    std::int32_t next = 1;
    double best = std::numeric_limits<double>::infinity();
    for (std::int32_t i = 1; i < n; ++i) {
        d[i] = dist(0, i);
        // d[] never holds NaN: a NaN there would never be replaced by a finite distance
        if (std::isnan(d[i])) d[i] = std::numeric_limits<double>::infinity();
        if (d[i] < best) {
            best = d[i];
            next = i;
        }
    }
    steps.append(0, next, best);
    pacer.add(static_cast<std::size_t>(n));

    // Starting from the old d of the first candidate and taking a part's result only when
    // strictly smaller gives the first smallest d over the parts in order: the serial
    // scan's choice, ties and all.
    const int threads = usable_threads();
    // many chunks per thread, so that the threads finish a step within a small chunk of
    // each other; none much smaller than a step that is worth sharing at all
    const std::uint32_t max_chunks = static_cast<std::uint32_t>(std::min(16 * threads, 1024));
    const std::size_t min_chunk = std::max<std::size_t>(1, parallel_from / 2);
    single_linkage_detail::ScanBoard<Distance> board(dist, d.get(), max_chunks);
    auto grow = [&](bool shared) {
        for (std::int32_t step = 1; step < n - 1; ++step) {
            const std::int32_t last = next;
            active.deactivate(last);
            // 0 stays active at the front and is never scanned
            const std::int32_t* const a = active.data();
            const std::size_t size = active.size();
            const std::size_t split = active.position(last);
            const std::size_t count = size - 1;
            Nearest chosen{a[1], d[a[1]]};
            if (shared && count >= parallel_from) {
                const std::size_t chunks =
                    std::clamp<std::size_t>(count / min_chunk, 1, max_chunks);
                chosen =
                    board.scan(a, count, split, last, static_cast<std::uint32_t>(chunks), chosen);
            } else {
                const Nearest part =
                    single_linkage_detail::relax(dist, a, 1, size, split, last, d.get());
                if (part.distance < chosen.distance) chosen = part;
            }
            next = chosen.index;
            steps.append(last, next, chosen.distance);
            pacer.add(count);
        }
    };

#ifdef _OPENMP
    if (threads > 1 && static_cast<std::size_t>(n) - 1 >= parallel_from) {
        // The calling thread drives the steps and checks for interrupts; an exception must
        // not leave the parallel region, so it is carried out of it.
        std::exception_ptr failure;
#pragma omp parallel num_threads(threads)
        {
            if (thread_number() == 0) {
                try {
                    grow(true);
                } catch (...) {
                    failure = std::current_exception();
                }
                board.finish();
            } else {
                board.help();
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
#endif
    grow(false);
}

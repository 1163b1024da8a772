// Single linkage over triplet distances computed on the fly, Prim's algorithm from
// observation 0 with the choices of the plain scan (first smallest d in vertex order; the
// first live vertex when every d is +inf). The update d = min(d, t) changes d only when
// t < d, so a pair whose distance is provably no smaller than d may be skipped without
// changing a bit. Provably: the perpendicular part of the metric alone, sqrt(max(q1, q2))/s,
// must reach d (the filter kernels test it against a threshold worked out once per change of
// d), or the angle part and the perpendicular part together (the sum bound below, for the few
// pairs the filter leaves open). The margins cover the rounding of either side in any order
// of evaluation, up to 16 ulps of error in acos and tan, and axes of unit norm within 2^-42;
// a vertex outside those assumptions has every pair computed exactly.
#include "hclust/triplet_stage/triplet_single_linkage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include "hclust/dendrogram.h"
#include "hclust/parallel/interrupt_pacer.h"
#include "hclust/parallel/ticket_board.h"
#include "hclust/triplet_stage/sparse_prim.h"
#include "hclust/triplet_stage/triplet_bounds.h"
#include "parallel/thread_room.h"
#include "parallel/threads.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The threshold a slot at distance D from the tree gets. No distance is below 0 when the scale
// is positive, so a slot at 0 is settled for good: every test closes it. On an exact line
// nearly every distance is 0, and without this every pair went to the metric.
double slot_threshold(double D, double s, bool unsafe) {
    if (D == 0.0 && s > 0.0) return std::numeric_limits<double>::lowest();
    return unsafe ? inf : perpendicular_threshold(D, s);
}

// The metric's value for antiparallel axes through one centre: |tan(acos(-1))|, about
// 1.2e-16 (acos(-1) falls a hair short of pi), as this libm gives it. Axes more than 90
// degrees apart cost at least that: acos is at most acos(-1), and tan rises towards 0 up to
// there. On an exact line half the triplets run one way and half the other, so half the
// vertices wait at this distance while the other half joins at 0.
double antiparallel_floor() {
    static const double floor = [] {
        const TripletLine both[2] = {{0, 0, 0, 1, 0, 0}, {0, 0, 0, -1, 0, 0}};
        return exact_distance(both, ScaleTripletMetric(1.0), 0, 1);
    }();
    return floor;
}

// Whether the new member's axis and a slot's lie more than 120 degrees apart (a margin far
// beyond any rounding of the metric's own dot product); never for an unsafe slot, whose
// arrays hold zeros.
bool against(const SlotArrays& a, std::size_t slot, const TripletLine& q) {
    return a.ux[slot] * q.ux + a.uy[slot] * q.uy + a.uz[slot] * q.uz <= -0.5;
}

// Every slot settled exactly, for a new member outside the bounds' assumptions.
ChunkScan scan_all_open(const StepView& v, std::size_t begin, std::size_t end) {
    ChunkScan r{inf, -1, 0};
    for (std::size_t s = begin; s < end; ++s) {
        r.exact += settle_open(v, s);
        if (v.slots.d[s] < r.value) {
            r.value = v.slots.d[s];
            r.slot = static_cast<std::int64_t>(s);
        }
    }
    return r;
}

// One step's scan for the threads' ticket board: chunk k of the slots 0 ... count - 1.
struct ChunkWork {
    const StepView* step = nullptr;
    ScanFunction kernel = nullptr;
    std::size_t count = 0;

    ChunkScan operator()(std::uint32_t k, std::uint32_t chunks) const {
        return kernel(*step, count * k / chunks, count * (k + 1) / chunks);
    }
};

class ChunkBoard {
  public:
    explicit ChunkBoard(std::size_t max_chunks) : board_(max_chunks) {}

    ChunkScan scan(const StepView& step, ScanFunction kernel, std::size_t count,
                   std::uint32_t chunks) {
        board_.run(ChunkWork{&step, kernel, count}, chunks);
        // chunks in slot order, strictly smaller only: the serial scan's first minimum
        ChunkScan total{inf, -1, 0};
        for (std::uint32_t k = 0; k < chunks; ++k) {
            const ChunkScan& r = board_.result(k);
            total.exact += r.exact;
            if (r.value < total.value) {
                total.value = r.value;
                total.slot = r.slot;
            }
        }
        return total;
    }

    void help() { board_.help(); }
    void finish() { board_.finish(); }

  private:
    TicketBoard<ChunkScan, ChunkWork> board_;
};

// The live vertices in ascending order, as arrays side by side; dead slots are squeezed out
// when they exceed 1/32 of the live ones.
class Slots {
  public:
    explicit Slots(std::size_t capacity)
        : cx_(capacity),
          cy_(capacity),
          cz_(capacity),
          ux_(capacity),
          uy_(capacity),
          uz_(capacity),
          d_(capacity),
          t2_(capacity),
          vertex_(capacity),
          unsafe_(capacity) {}

    SlotArrays arrays() {
        return SlotArrays{cx_.data(), cy_.data(), cz_.data(), ux_.data(),     uy_.data(),
                          uz_.data(), d_.data(),  t2_.data(), vertex_.data(), unsafe_.data()};
    }

    void set(std::size_t s, std::int32_t vertex, const TripletLine& line, bool unsafe, double d,
             double scale) {
        vertex_[s] = vertex;
        unsafe_[s] = unsafe;
        // the filter of an unsafe slot sees zeros, never a NaN, and a threshold it never reaches
        // until the slot is settled at 0
        cx_[s] = unsafe ? 0.0 : line.cx;
        cy_[s] = unsafe ? 0.0 : line.cy;
        cz_[s] = unsafe ? 0.0 : line.cz;
        ux_[s] = unsafe ? 0.0 : line.ux;
        uy_[s] = unsafe ? 0.0 : line.uy;
        uz_[s] = unsafe ? 0.0 : line.uz;
        d_[s] = d;
        t2_[s] = slot_threshold(d, scale, unsafe);
    }

    void kill(std::size_t s) {
        d_[s] = inf;
        t2_[s] = -inf;
        ++dead_;
    }

    bool dead(std::size_t s) const { return t2_[s] == -inf; }

    std::size_t count() const { return count_; }
    std::size_t live() const { return count_ - dead_; }
    void set_count(std::size_t count) { count_ = count; }

    void compact_if_sparse() {
        if (dead_ * 32 <= live()) return;
        std::size_t w = 0;
        for (std::size_t s = 0; s < count_; ++s) {
            if (dead(s)) continue;
            cx_[w] = cx_[s];
            cy_[w] = cy_[s];
            cz_[w] = cz_[s];
            ux_[w] = ux_[s];
            uy_[w] = uy_[s];
            uz_[w] = uz_[s];
            d_[w] = d_[s];
            t2_[w] = t2_[s];
            vertex_[w] = vertex_[s];
            unsafe_[w] = unsafe_[s];
            ++w;
        }
        count_ = w;
        dead_ = 0;
    }

    std::size_t first_live() const {
        std::size_t s = 0;
        while (dead(s)) ++s;
        return s;
    }

  private:
    std::vector<double> cx_, cy_, cz_, ux_, uy_, uz_, d_, t2_;
    std::vector<std::int32_t> vertex_;
    std::vector<unsigned char> unsafe_;
    std::size_t count_ = 0;
    std::size_t dead_ = 0;
};

// About 20 ms of pruned scanning between interrupt checks.
constexpr std::size_t check_every = std::size_t(1) << 24;

void grow_tree(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
               cluster_result& steps, const PrunedLinkageOptions& options,
               PrunedLinkageStats& stats) {
    const auto n = static_cast<std::int32_t>(lines.size());
    const double scale = metric.scale;
    const bool prunable = scale > 0.0 && scale < inf;
    std::vector<unsigned char> unsafe(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) unsafe[i] = !prunable || !bounds_hold(lines[i]);

    // the first row: every distance from 0, NaN as no edge
    Slots slots(lines.size() - 1);
    std::int32_t next = 1;
    std::size_t next_slot = 0;
    double best = inf;
    for (std::int32_t i = 1; i < n; ++i) {
        double t = exact_distance(lines.data(), metric, 0, i);
        if (std::isnan(t)) t = inf;
        slots.set(static_cast<std::size_t>(i - 1), i, lines[i], unsafe[i], t, scale);
        if (t < best) {
            best = t;
            next = i;
            next_slot = static_cast<std::size_t>(i - 1);
        }
    }
    slots.set_count(lines.size() - 1);
    steps.append(0, next, best);
    stats.exact += static_cast<std::uint64_t>(n - 1);
    // once before the steps, so that a pending request stops even a call shorter than the
    // pacer's quantum
    InterruptPacer::check();
    InterruptPacer pacer(check_every);

    const ScanFunction kernel = scan_function(options.kernel);
    const int threads = usable_threads();
    const std::uint32_t max_chunks = static_cast<std::uint32_t>(std::min(16 * threads, 1024));
    const std::size_t min_chunk = std::max<std::size_t>(1, options.min_chunk);
    ChunkBoard board(max_chunks);
    auto grow = [&](bool shared) {
        for (std::int32_t step = 1; step < n - 1; ++step) {
            const std::int32_t last = next;
            slots.kill(next_slot);
            slots.compact_if_sparse();
            const StepView view{slots.arrays(), lines.data(), &metric,
                                last,           lines[last],  unsafe[last] != 0};
            const std::size_t count = slots.count();
            ChunkScan chosen;
            if (view.newcomer_unsafe) {
                chosen = scan_all_open(view, 0, count);
            } else if (shared && slots.live() >= options.parallel_from) {
                const std::size_t chunks =
                    std::clamp<std::size_t>(count / min_chunk, 1, max_chunks);
                chosen = board.scan(view, kernel, count, static_cast<std::uint32_t>(chunks));
            } else {
                chosen = kernel(view, 0, count);
            }
            stats.exact += chosen.exact;
            if (chosen.slot < 0) {
                // no finite distance left: the first live vertex, as the plain scan takes it
                chosen.slot = static_cast<std::int64_t>(slots.first_live());
                chosen.value = view.slots.d[chosen.slot];
            }
            next_slot = static_cast<std::size_t>(chosen.slot);
            next = view.slots.vertex[next_slot];
            steps.append(last, next, chosen.value);
            // an exact evaluation costs some 32 times a pruned slot
            pacer.add(count + 32 * static_cast<std::size_t>(chosen.exact));
        }
    };

#ifdef _OPENMP
    if (threads > 1 && static_cast<std::size_t>(n) - 1 >= options.parallel_from) {
        // the calling thread drives the steps and checks for interrupts; an exception must not
        // leave the parallel region, so it is carried out of it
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

}  // namespace

__attribute__((noinline)) double exact_distance(const TripletLine* lines,
                                                const ScaleTripletMetric& metric, std::int32_t i,
                                                std::int32_t j) {
    return metric(lines[i], lines[j]);
}

namespace {

// The scan's steps through the spanning tree; false, with steps untouched, where that gives up.
bool steps_from_tree(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                     const PrunedLinkageOptions& options, cluster_result& steps,
                     PrunedLinkageStats& stats) {
    const LineTree tree(lines, options.axis_weight * metric.scale, options.leaf_size);
    InterruptPacer::check();
    const double limit = options.tree_work * static_cast<double>(stats.pairs);
    const NearestLines nearest = nearest_lines(tree, metric, options.nearest, &stats.tree);
    std::vector<merge_step> spanning;
    spanning.reserve(lines.size() - 1);
    std::vector<LineReach> reaches;
    const bool spanned =
        triplet_spanning_tree(tree, metric, nearest, spanning, limit, &stats.tree, &reaches);
    stats.exact = stats.tree.exact;
    if (!spanned) return false;
    std::vector<merge_step> level;
    // the tie search has a budget of its own, as large
    const bool tied = level_edges(tree, metric, nearest, reaches, spanning, level, 8 * lines.size(),
                                  limit, &stats.level);
    stats.exact += stats.level.exact;
    if (!tied) return false;
    std::vector<merge_step>().swap(spanning);
    std::vector<merge_step> prim;
    if (!sparse_prim(static_cast<std::int32_t>(lines.size()), level, prim)) return false;
    for (const merge_step& s : prim) steps.append(s.cluster_a, s.cluster_b, s.distance);
    return true;
}

}  // namespace

std::uint64_t settle_open(const StepView& step, std::size_t slot) {
    const SlotArrays& a = step.slots;
    if (a.t2[slot] == -inf) return 0;  // dead
    const std::int32_t i = a.vertex[slot];
    const double D = a.d[slot];
    const double s = step.metric->scale;
    if (D == 0.0 && s > 0.0) return 0;  // settled for good
    if (D <= antiparallel_floor() && s > 0.0 && against(a, slot, step.newcomer)) return 0;
    if (!step.newcomer_unsafe && !a.unsafe[slot] &&
        sum_bound_skips(step.lines[i], step.newcomer, D, s)) {
        return 0;
    }
    const double t = i < step.last ? exact_distance(step.lines, *step.metric, i, step.last)
                                   : exact_distance(step.lines, *step.metric, step.last, i);
    if (t < D) {
        a.d[slot] = t;
        a.t2[slot] = slot_threshold(t, s, a.unsafe[slot] != 0);
    }
    return 1;
}

void triplet_single_linkage(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                            int* merge, double* height, const PrunedLinkageOptions& options,
                            PrunedLinkageStats* stats) {
    const int n = static_cast<int>(lines.size());
    cluster_result steps(n);
    PrunedLinkageStats counted;
    counted.pairs =
        static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n > 0 ? n - 1 : 0) / 2;
    if (n > 1 && static_cast<std::size_t>(n) >= options.tree_from &&
        lines_fit_tree(lines, metric.scale)) {
        // the tree needs some hundreds of bytes a triplet more than the scan: short of them,
        // the scan still runs
        try {
            counted.from_tree = steps_from_tree(lines, metric, options, steps, counted);
        } catch (const std::bad_alloc&) {
            counted.from_tree = false;
        }
    }
    if (n > 1 && !counted.from_tree) grow_tree(lines, metric, steps, options, counted);
    if (stats != nullptr) *stats = counted;
    // the leaf order is part of the conversion but not of this function's result
    std::unique_ptr<int[]> order(new int[n]);
    generate_R_dendrogram<false>(merge, height, order.get(), steps, n);
}

void triplet_single_linkage(const std::vector<TripletLine>& lines, const ScaleTripletMetric& metric,
                            int* merge, double* height) {
    PrunedLinkageOptions options;
    options.kernel = chosen_filter_kernel();
    triplet_single_linkage(lines, metric, merge, height, options);
}

// The clustering core: minimum spanning tree for single linkage, nearest-neighbour chain for
// complete and average linkage, and a generic method with a priority queue for median linkage.
#include "hclust/hclust.h"

#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "hclust/active_indices.h"
#include "hclust/condensed_matrix.h"
#include "hclust/dendrogram.h"
#include "hclust/doubly_linked_list.h"
#include "hclust/parallel/interrupt_pacer.h"
#include "hclust/single_linkage.h"

// NaN distances are detected through the invalid-operation flag, which only signalling
// comparisons raise. GCC emits those for ordered comparisons by default; Clang does only
// when told that the code reads the floating-point environment.
#if defined(__clang__)
#pragma STDC FENV_ACCESS ON
#endif

namespace {

using index_t = std::int32_t;

// Writable view of the matrix; D(i, j) with i < j.
struct CondensedMatrix {
    double* values;
    std::size_t n;

    double& operator()(std::size_t i, std::size_t j) const {
        return values[condensed_index(n, i, j)];
    }
};

enum class ChainLinkage { complete, average };

// Matrix elements read between two interrupt checks: a few milliseconds of work.
constexpr std::size_t check_every = std::size_t(1) << 22;

// The best candidate of a scan so far: only a strictly smaller distance replaces it, so
// among equal distances the one met first stays.
struct Nearest {
    index_t index;
    double distance;
};

// D(i, q) for the active i = a[begin ... end - 1], all below q. Each of these elements sits
// in a cache line of its own, which is what the whole clustering waits for; a plain loop
// over the array lets all their loads be in flight at once.
inline void scan_column(const CondensedMatrix& D, const index_t* a, std::size_t begin,
                        std::size_t end, index_t q, Nearest& best) {
    for (std::size_t k = begin; k < end; ++k) {
        const double d = D(a[k], q);
        if (d < best.distance) {
            best.distance = d;
            best.index = a[k];
        }
    }
}

// D(q, i) for the active i = a[begin ... end - 1], all above q: one stretch of q's row.
inline void scan_row(const CondensedMatrix& D, const index_t* a, std::size_t begin, std::size_t end,
                     index_t q, Nearest& best) {
    for (std::size_t k = begin; k < end; ++k) {
        const double d = D(q, a[k]);
        if (d < best.distance) {
            best.distance = d;
            best.index = a[k];
        }
    }
}

// Kept out of line: the floating-point flag tests around it must see every comparison of
// the merging loop happen between them.
template <ChainLinkage linkage>
[[gnu::noinline]] void nn_chain_linkage(index_t n, double* matrix, cluster_result& steps) {
    const CondensedMatrix D{matrix, static_cast<std::size_t>(n)};
    ActiveIndices active(n);
    std::unique_ptr<index_t[]> chain(new index_t[n]);
    std::unique_ptr<double[]> cluster_size;
    if (linkage == ChainLinkage::average) {
        cluster_size.reset(new double[n]);
        for (index_t i = 0; i < n; ++i) cluster_size[i] = 1.0;
    }

    InterruptPacer pacer(check_every);
    index_t len = 0;
    for (index_t step = 0; step < n - 1; ++step) {
        const index_t* const a = active.data();
        const std::size_t size = active.size();
        index_t p;
        Nearest best;
        if (len <= 3) {
            p = a[0];
            chain[0] = p;
            len = 1;
            best = Nearest{a[1], D(p, a[1])};
            scan_row(D, a, 2, size, p, best);
        } else {
            len -= 3;
            p = chain[len - 1];
            const index_t q = chain[len];
            best = Nearest{q, p < q ? D(p, q) : D(q, p)};
        }

        // the predecessor in the chain starts as the best and wins ties, so the chain ends
        // at a pair of reciprocal nearest neighbours
        index_t q = best.index;
        std::size_t scanned = 0;
        do {
            chain[len] = q;
            best.index = p;
            const std::size_t at = active.position(q);
            scan_column(D, a, 0, at, q, best);
            scan_row(D, a, at + 1, size, q, best);
            q = best.index;
            p = chain[len];
            ++len;
            scanned += size;
        } while (q != chain[len - 2]);

        steps.append(p, q, best.distance);
        if (p > q) std::swap(p, q);

        double w_p = 0.0;
        double w_q = 0.0;
        if (linkage == ChainLinkage::average) {
            const double size_p = cluster_size[p];
            const double size_q = cluster_size[q];
            cluster_size[q] = size_p + size_q;
            w_p = size_p / (size_p + size_q);
            w_q = size_q / (size_p + size_q);
        }
        active.deactivate(p);

        // the merged cluster lives on under q
        auto update = [&](double d_p, double& d_q) {
            if (linkage == ChainLinkage::complete) {
                // always stored: a conditional store would be a mispredicted branch
                d_q = d_p > d_q ? d_p : d_q;
            } else {
                d_q = d_p * w_p + d_q * w_q;
            }
        };
        const std::size_t remaining = active.size();
        const std::size_t at_p = active.position(p);
        const std::size_t at_q = active.position(q);
        std::size_t k = 0;
        for (; k < at_p; ++k) update(D(a[k], p), D(a[k], q));
        for (; k < at_q; ++k) update(D(p, a[k]), D(a[k], q));
        for (k = at_q + 1; k < remaining; ++k) update(D(p, a[k]), D(q, a[k]));
        // only here, where no distance is live: a call inside the scans would make the
        // compiler keep the running best on the stack
        pacer.add(scanned + remaining);
    }
}

// Array-based min-heap over the rows 0 ... size-1, keyed by an external array.
class RowHeap {
  public:
    RowHeap(index_t size, const double* key)
        : key_(key), size_(size), row_at_(new index_t[size]), position_of_(new index_t[size]) {
        for (index_t k = 0; k < size; ++k) {
            row_at_[k] = k;
            position_of_[k] = k;
        }
        for (index_t k = size / 2; k-- > 0;) sift_down_from(k);
    }

    index_t top() const { return row_at_[0]; }

    void pop() {
        --size_;
        if (size_ > 0) {
            place(0, row_at_[size_]);
            sift_down_from(0);
        }
    }

    void sift_up(index_t row) { sift_up_from(position_of_[row]); }
    void sift_down(index_t row) { sift_down_from(position_of_[row]); }

  private:
    void place(index_t position, index_t row) {
        row_at_[position] = row;
        position_of_[row] = position;
    }

    void sift_up_from(index_t position) {
        const index_t row = row_at_[position];
        while (position > 0) {
            const index_t parent = (position - 1) / 2;
            if (!(key_[row] < key_[row_at_[parent]])) break;
            place(position, row_at_[parent]);
            position = parent;
        }
        place(position, row);
    }

    void sift_down_from(index_t position) {
        const index_t row = row_at_[position];
        for (;;) {
            const index_t left = 2 * position + 1;
            if (left >= size_) break;
            index_t child = left;
            const index_t right = left + 1;
            if (right < size_ && key_[row_at_[right]] < key_[row_at_[left]]) child = right;
            if (key_[row] <= key_[row_at_[child]]) break;
            place(position, row_at_[child]);
            position = child;
        }
        place(position, row);
    }

    const double* key_;
    index_t size_;
    std::unique_ptr<index_t[]> row_at_;
    std::unique_ptr<index_t[]> position_of_;
};

// Median linkage (WPGMC). Row bounds are lower bounds that are refreshed only when they
// reach the top of the heap. Clears the invalid flag itself once the heap is built.
[[gnu::noinline]] void generic_median_linkage(index_t n, double* matrix, cluster_result& steps) {
    const CondensedMatrix D{matrix, static_cast<std::size_t>(n)};
    doubly_linked_list active(n);
    const index_t* const forward = active.forward.get();
    const index_t rows = n - 1;
    std::unique_ptr<double[]> row_bound(new double[rows]);
    std::unique_ptr<index_t[]> row_partner(new index_t[rows]);
    std::unique_ptr<index_t[]> row_label(new index_t[n]);
    for (index_t i = 0; i < n; ++i) row_label[i] = i;

    InterruptPacer pacer(check_every);
    for (index_t i = 0; i < rows; ++i) {
        pacer.add(static_cast<std::size_t>(rows - i));
        double best = std::numeric_limits<double>::infinity();
        index_t partner = i + 1;
        for (index_t j = i + 1; j < n; ++j) {
            if (D(i, j) < best) {
                best = D(i, j);
                partner = j;
            }
        }
        row_bound[i] = best;
        row_partner[i] = partner;
    }
    RowHeap heap(rows, row_bound.get());

    std::feclearexcept(FE_INVALID);
    for (index_t s = 0; s < n - 1; ++s) {
        pacer.add(static_cast<std::size_t>(n - s));
        index_t p = heap.top();
        while (row_bound[p] < D(p, row_partner[p])) {
            index_t j = forward[p];
            row_partner[p] = j;
            double best = D(p, j);
            for (j = forward[j]; j < n; j = forward[j]) {
                if (D(p, j) < best) {
                    best = D(p, j);
                    row_partner[p] = j;
                }
            }
            row_bound[p] = best;
            heap.sift_down(p);
            p = heap.top();
        }
        heap.pop();

        const index_t q = row_partner[p];
        steps.append(row_label[p], row_label[q], row_bound[p]);
        active.deactivate(p);
        row_label[q] = n + s;

        const double c = row_bound[p] * 0.25;
        index_t j = active.head;
        for (; j < p; j = forward[j]) {
            double& d_q = D(j, q);
            d_q = (D(j, p) + d_q) * 0.5 - c;
            if (d_q < row_bound[j]) {
                row_bound[j] = d_q;
                heap.sift_up(j);
                row_partner[j] = q;
            } else if (row_partner[j] == p) {
                row_partner[j] = q;
            }
        }
        for (; j < q; j = forward[j]) {
            double& d_q = D(j, q);
            d_q = (D(p, j) + d_q) * 0.5 - c;
            if (d_q < row_bound[j]) {
                row_bound[j] = d_q;
                heap.sift_up(j);
                row_partner[j] = q;
            }
        }
        if (q < n - 1) {
            j = forward[q];
            row_partner[q] = j;
            double& first = D(q, j);
            first = (D(p, j) + first) * 0.5 - c;
            double best = first;
            for (j = forward[j]; j < n; j = forward[j]) {
                double& d_q = D(q, j);
                d_q = (D(p, j) + d_q) * 0.5 - c;
                if (d_q < best) {
                    best = d_q;
                    row_partner[q] = j;
                }
            }
            const double old_bound = row_bound[q];
            row_bound[q] = best;
            if (best <= old_bound) {
                heap.sift_up(q);
            } else {
                heap.sift_down(q);
            }
        }
    }
}

}  // namespace

int hclust_fast(int n, double* dist_matrix, int method, int* merge, double* height) {
    cluster_result steps(n);
    if (method < 0 || method > 3) return 1;
    if (n > 1) {
        if (method == 0) {
            single_linkage(n, CondensedDistance{dist_matrix, static_cast<std::size_t>(n)}, steps);
        } else {
            if (method == 3) {
                generic_median_linkage(n, dist_matrix, steps);
            } else {
                std::feclearexcept(FE_INVALID);
                if (method == 1) {
                    nn_chain_linkage<ChainLinkage::complete>(n, dist_matrix, steps);
                } else {
                    nn_chain_linkage<ChainLinkage::average>(n, dist_matrix, steps);
                }
            }
            if (std::fetestexcept(FE_INVALID)) throw fenv_error();
        }
    }
    // the leaf order is part of the conversion but not of this function's result
    std::unique_ptr<int[]> order(new int[n]);
    if (method == 3) {
        generate_R_dendrogram<true>(merge, height, order.get(), steps, n);
    } else {
        generate_R_dendrogram<false>(merge, height, order.get(), steps, n);
    }
    return 0;
}

// Single linkage as a minimum spanning tree grown from observation 0 (Prim's algorithm on a
// dense graph). A template over the distance so that distances need not come from a stored
// matrix: dist(i, j) is called with i < j only.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "hclust/dendrogram.h"
#include "hclust/active_indices.h"

// Appends n - 1 steps (last, next, d) naming observations; the presorted = false conversion
// turns them into the dendrogram. n >= 2. A NaN distance counts as no edge at all: it never
// wins a comparison, and a height is +inf only where no finite path joins the two parts.
template <typename Distance>
void single_linkage(std::int32_t n, const Distance& dist, cluster_result& steps) {
    ActiveIndices active(n);
    // d[i]: smallest distance found so far from i to the tree
    std::unique_ptr<double[]> d(new double[n]);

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

    for (std::int32_t step = 1; step < n - 1; ++step) {
        const std::int32_t last = next;
        active.deactivate(last);
        // 0 stays active at the front and is never scanned
        const std::int32_t* const a = active.data();
        const std::size_t size = active.size();
        const std::size_t split = active.position(last);
        next = a[1];
        best = d[next];
        for (std::size_t k = 1; k < split; ++k) {
            const std::int32_t i = a[k];
            const double t = dist(i, last);
            // always stored: a branch here would be mispredicted half of the time
            const double v = d[i] > t ? t : d[i];
            d[i] = v;
            if (v < best) {
                best = v;
                next = i;
            }
        }
        for (std::size_t k = split; k < size; ++k) {
            const std::int32_t i = a[k];
            const double t = dist(last, i);
            const double v = d[i] > t ? t : d[i];
            d[i] = v;
            if (v < best) {
                best = v;
                next = i;
            }
        }
        steps.append(last, next, best);
    }
}

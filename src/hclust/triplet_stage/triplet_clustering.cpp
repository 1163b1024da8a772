#include "hclust/triplet_stage/triplet_clustering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "hclust/condensed_matrix.h"
#include "hclust/cutree.h"
#include "hclust/hclust.h"
#include "hclust/memory/matrix_buffer.h"
#include "hclust/memory/memory_limit.h"
#include "hclust/triplet_stage/distance_fill.h"
#include "hclust/triplet_stage/triplet_single_linkage.h"
#include "parallel/thread_room.h"
#include "parallel/threads.h"

double mean(const double* values, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += values[i];
    return sum / static_cast<double>(count);
}

double sd(const double* values, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += values[i];
    const double m = sum / static_cast<double>(count);
    double q = 0.0;
    for (std::size_t i = 0; i < count; ++i) q += (m - values[i]) * (m - values[i]);
    return std::sqrt((1.0 / (static_cast<double>(count) - 1.0)) * q);
}

void sds_of_prefixes(const double* values, std::size_t first, std::size_t how_many, double* out) {
    if (how_many == 0) return;
    // the sums of the first pass, one running sum in index order
    std::vector<double> mean_of(how_many);
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < first; ++i) sum += values[i];
    for (std::size_t b = 0; b < how_many; ++b) {
        sum += values[first + b - 1];
        mean_of[b] = sum / static_cast<double>(first + b);
    }
    // second passes four at a time: four independent chains of additions keep the adder
    // busy where one chain waits on each addition
    const std::size_t groups = (how_many + 3) / 4;
    auto group = [&](std::size_t g) {
        const std::size_t b0 = 4 * g;
        const std::size_t width = std::min<std::size_t>(4, how_many - b0);
        double m[4] = {0.0, 0.0, 0.0, 0.0};
        double q[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t w = 0; w < width; ++w) m[w] = mean_of[b0 + w];
        const std::size_t shared = first + b0;  // elements every chain of the group sums
        std::size_t i = 0;
        if (width == 4) {
            for (; i < shared; ++i) {
                const double v = values[i];
                const double d0 = m[0] - v;
                const double d1 = m[1] - v;
                const double d2 = m[2] - v;
                const double d3 = m[3] - v;
                q[0] += d0 * d0;
                q[1] += d1 * d1;
                q[2] += d2 * d2;
                q[3] += d3 * d3;
            }
        }
        for (std::size_t w = 0; w < width; ++w) {
            const std::size_t count = first + b0 + w;
            for (std::size_t k = i; k < count; ++k) q[w] += (m[w] - values[k]) * (m[w] - values[k]);
            out[b0 + w] = std::sqrt((1.0 / (static_cast<double>(count) - 1.0)) * q[w]);
        }
    };
#ifdef _OPENMP
    const int threads = groups >= 4 && first >= 4096 ? usable_threads() : 1;
    if (threads > 1) {
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
        for (std::size_t g = 0; g < groups; ++g) group(g);
        return;
    }
#endif
    for (std::size_t g = 0; g < groups; ++g) group(g);
}

void calculate_distance_matrix(const std::vector<triplet>& triplets, const PointCloud& /*cloud*/,
                               double* out, ScaleTripletMetric& metric) {
    const std::size_t n = triplets.size();
    if (n < 2) return;
    // row by row, so the matrix is written from its first element to its last
    std::size_t k = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) out[k++] = metric(triplets[i], triplets[j]);
    }
}

namespace {

struct Cut {
    int k;
    double distance;
};

// The merges below t are performed, a merge at exactly t is not; NaN heights count as below.
Cut explicit_cut(const double* height, int n, double t) {
    if (n == 1) return {1, t};
    int i = 0;
    while (i < n - 1 && !(height[i] >= t)) ++i;
    return {i == n - 1 ? 1 : n - i, t};
}

// The first jump in the upper half of the heights that exceeds twice the standard deviation
// of the heights up to it; without one, everything is one cluster. The deviations are
// worked out a batch of candidates at a time, the batches growing, since the scan often
// stops early and each deviation reads all the heights below it.
Cut automatic_cut(const double* height, int n) {
    const int m = n - 1;
    if (m == 0) return {1, 0.0};
    // i = 0 occurs only for m = 1: a single height has no jump before it
    int i = std::max(m / 2, 1);
    std::vector<double> deviation;
    std::size_t batch = 4;
    while (i < m) {
        const std::size_t count = std::min(batch, static_cast<std::size_t>(m - i));
        deviation.resize(count);
        sds_of_prefixes(height, static_cast<std::size_t>(i) + 1, count, deviation.data());
        for (std::size_t b = 0; b < count; ++b, ++i) {
            const double below = height[i - 1];
            const double h = height[i];
            const double s = deviation[b];
            if ((below > 0 || h > 1e-8) && h > below + (s + s)) return {n - i, (below + h) * 0.5};
        }
        batch = std::min<std::size_t>(batch * 2, 256);
    }
    return {1, height[m - 1]};
}

}  // namespace

void triplet_dendrogram(const std::vector<triplet>& triplets, double s, Linkage linkage,
                        std::vector<int>& merge, std::vector<double>& height) {
    const std::size_t count = triplets.size();
    merge.clear();
    height.clear();
    if (count == 0) return;
    // the clustering core counts in int; beyond that N(N-1)/2 would not even fit in 64 bits
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::bad_array_new_length();
    }
    const int n = static_cast<int>(count);
    // validation keeps other codes out; should one slip through, hclust_fast would fill
    // nothing, so refuse it before the quadratic work
    const int method = static_cast<int>(linkage);
    if (method < 0 || method > 3) {
        throw std::invalid_argument("[quorvel] unknown linkage method (-link)");
    }

    std::vector<double> heights(count - 1);
    std::vector<int> table(2 * (count - 1));

    const ScaleTripletMetric metric(s);
    std::vector<TripletLine> lines;
    lines.reserve(count);
    for (const triplet& t : triplets) lines.push_back(triplet_line(t));

    if (linkage == SINGLE) {
        // needs each distance once: no matrix, memory linear in the number of triplets
        triplet_single_linkage(lines, metric, table.data(), heights.data());
    } else {
        require_matrix_fits(count, linkage);
        std::unique_ptr<MatrixBuffer> allocated;
        try {
            allocated = std::make_unique<MatrixBuffer>(condensed_size(count));
        } catch (const std::bad_alloc&) {
            throw_allocation_failure("allocating the distance matrix of " + std::to_string(count) +
                                         " triplets for " + linkage_name(linkage) + " linkage",
                                     static_cast<double>(condensed_size(count)) * sizeof(double));
        }
        MatrixBuffer& matrix = *allocated;
        fill_distance_matrix(lines, metric, matrix.data());
        hclust_fast(n, matrix.data(), method, table.data(), heights.data());
    }
    merge.swap(table);
    height.swap(heights);
}

void cut_dendrogram(std::size_t count, const int* merge, const double* height, double t, bool tauto,
                    double* t_out, std::vector<std::vector<std::size_t>>& result) {
    if (count == 0) return;
    const int n = static_cast<int>(count);
    std::unique_ptr<int[]> labels(new int[count]);
    const Cut cut = tauto ? automatic_cut(height, n) : explicit_cut(height, n, t);
    if (t_out != nullptr) *t_out = cut.distance;
    cutree_k(n, merge, cut.k, labels.get());

    const std::size_t first = result.size();
    result.resize(first + static_cast<std::size_t>(cut.k));
    for (std::size_t j = 0; j < count; ++j) {
        result[first + static_cast<std::size_t>(labels[j])].push_back(j);
    }
}

void compute_hc(const PointCloud& /*cloud*/, std::vector<std::vector<std::size_t>>& result,
                const std::vector<triplet>& triplets, double s, double t, bool tauto,
                double /*dmax*/, bool /*is_dmax*/, Linkage linkage, double* t_out,
                std::vector<double>* cdist) {
    std::vector<int> merge;
    std::vector<double> height;
    triplet_dendrogram(triplets, s, linkage, merge, height);
    if (triplets.empty()) return;
    if (cdist != nullptr) *cdist = height;
    cut_dendrogram(triplets.size(), merge.data(), height.data(), t, tauto, t_out, result);
}

#include "curves/sparse_curves.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

#include "curves/description_length.h"
#include "curves/short_fit.h"
#include "geometry/cloud_index.h"
#include "geometry/quantiles.h"
#include "geometry/vec3.h"
#include "host.h"
#include "kdtree/kdtree.h"
#include "parallel/blocks.h"
#include "parallel/thread_room.h"

namespace {

struct Piece {
    std::vector<std::size_t> points;  // ascending
    ShortFit fit;
};

double spacing_along(const ShortFit& f) {
    return f.length / std::max(1.0, static_cast<double>(f.order.size()) - 1.0);
}

ShortFit floored_fit(const std::vector<std::size_t>& points, const PointCloud& cloud,
                     const SparseOptions& options) {
    ShortFit fit = fit_short(points, cloud, 0.0, options.fit);
    fit.spread = std::max(fit.spread, options.spread_floor * spacing_along(fit));
    return fit;
}

// The piece's fit, its points lying far off a first fit (beyond spreads of its spread) left out
// where three or more stay.
Piece fitted_piece(std::vector<std::size_t> points, const PointCloud& cloud,
                   const SparseOptions& options, double spreads) {
    Piece piece;
    piece.fit = floored_fit(points, cloud, options);
    const std::vector<double> off = short_offsets(piece.fit, cloud);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < off.size(); ++i)
        if (off[i] <= spreads * piece.fit.spread) kept.push_back(piece.fit.order[i]);
    if (kept.size() < points.size() && kept.size() >= 3) {
        std::sort(kept.begin(), kept.end());
        points = std::move(kept);
        piece.fit = floored_fit(points, cloud, options);
    }
    piece.points = std::move(points);
    return piece;
}

std::vector<std::size_t> union_of(const std::vector<std::size_t>& a,
                                  const std::vector<std::size_t>& b) {
    std::vector<std::size_t> both;
    both.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}

// How far the union of two pieces spreads against the tighter of them, where they continue
// one another; infinity where they do not.
double continuation(const Piece& a, const Piece& b, const PointCloud& cloud,
                    const SparseOptions& options) {
    const ShortFit f = fit_short(union_of(a.points, b.points), cloud, 0.0, options.fit);
    const double own = std::min(a.fit.spread, b.fit.spread);
    const std::vector<double> off = short_offsets(f, cloud);
    const double worst = *std::max_element(off.begin(), off.end());
    if (f.spread <= options.joined_spread * own && worst <= options.tube_spreads * own)
        return f.spread / own;
    return std::numeric_limits<double>::infinity();
}

// Pieces that continue one another are joined, the closest fits first, each piece once a
// round, until no pair is left.
std::vector<Piece> joined_pieces(std::vector<Piece> pieces, const PointCloud& cloud,
                                 const SparseOptions& options, double spreads) {
    struct Pair {
        double ratio;
        std::size_t a, b;
    };
    for (std::size_t round = 0; round < options.join_rounds; ++round) {
        host::check_interrupt();
        std::vector<Kdtree::KdNode> ends;
        std::vector<std::size_t> owner;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            for (std::size_t p : {pieces[i].fit.order.front(), pieces[i].fit.order.back()}) {
                ends.emplace_back(cloud[p].as_vector());
                owner.push_back(i);
            }
        if (pieces.size() < 2) break;
        const Kdtree::KdTree tree(&ends, 2);
        const std::size_t asked = std::min(ends.size(), options.join_candidates + 1);
        // each end's pairs apart on the threads, gathered in the order of the ends
        struct Buffers {
            std::vector<std::size_t> found;
            std::vector<double> distances;
            Kdtree::QueryScratch scratch;
        };
        const int threads = usable_threads();
        std::vector<Buffers> buffers(static_cast<std::size_t>(threads));
        std::vector<std::vector<Pair>> per_end(ends.size());
        for_each_block(ends.size(), 64, threads, [&](std::size_t begin, std::size_t end, int t) {
            Buffers& b = buffers[static_cast<std::size_t>(t)];
            for (std::size_t e = begin; e < end; ++e) {
                const std::size_t a = owner[e];
                tree.k_nearest_positions(ends[e].coords.data(), 3, asked, b.found, b.distances,
                                         b.scratch);
                for (std::size_t k = 0; k < b.found.size(); ++k) {
                    const std::size_t other = owner[b.found[k]];
                    if (other <= a) continue;
                    const double reach = options.join_reach *
                                         std::max(pieces[a].fit.length, pieces[other].fit.length);
                    if (std::sqrt(b.distances[k]) > reach) continue;
                    const double ratio = continuation(pieces[a], pieces[other], cloud, options);
                    if (std::isfinite(ratio)) per_end[e].push_back({ratio, a, other});
                }
            }
        });
        std::vector<Pair> pairs;
        for (const auto& found : per_end) pairs.insert(pairs.end(), found.begin(), found.end());
        if (pairs.empty()) break;
        // a pair found from both of its ends counts once
        std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) {
            return x.ratio != y.ratio ? x.ratio < y.ratio : (x.a != y.a ? x.a < y.a : x.b < y.b);
        });
        std::vector<char> used(pieces.size(), 0);
        std::vector<Piece> next;
        for (const Pair& p : pairs) {
            if (used[p.a] || used[p.b]) continue;
            used[p.a] = used[p.b] = 1;
            next.push_back(fitted_piece(union_of(pieces[p.a].points, pieces[p.b].points), cloud,
                                        options, spreads));
        }
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (!used[i]) next.push_back(std::move(pieces[i]));
        pieces = std::move(next);
    }
    return pieces;
}

// A point on several pieces stays only on those whose fits it lies about as close to as to the
// closest, measured in each piece's spreads (within shared_spreads of the least); the pieces
// then fitted again, those of fewer than three points dropped. The triplets of a wide
// neighbourhood put a point into the clusters of many curves around it: in a crowded cloud
// most points lay on several pieces, a piece's own curve among them.
std::vector<Piece> assigned_pieces(std::vector<Piece> pieces, const PointCloud& cloud,
                                   const SparseOptions& options) {
    std::vector<double> closest(cloud.size(), std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const ShortFit& fit = pieces[i].fit;
        const std::vector<double> off = short_offsets(fit, cloud);
        for (std::size_t j = 0; j < off.size(); ++j) {
            const std::size_t p = fit.order[j];
            closest[p] = std::min(closest[p], off[j] / fit.spread);
        }
    }
    std::vector<Piece> out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::vector<std::size_t> kept;
        const ShortFit& fit = pieces[i].fit;
        const std::vector<double> off = short_offsets(fit, cloud);
        for (std::size_t j = 0; j < off.size(); ++j)
            if (off[j] / fit.spread <= closest[fit.order[j]] + options.shared_spreads)
                kept.push_back(fit.order[j]);
        std::sort(kept.begin(), kept.end());
        if (kept.size() == pieces[i].points.size())
            out.push_back(std::move(pieces[i]));
        else if (kept.size() >= 3)
            out.push_back(fitted_piece(std::move(kept), cloud, options, options.outlier_spreads));
    }
    return out;
}

// log P(X >= k) for X Poisson with mean lambda.
double log_poisson_tail(double k, double lambda) {
    if (k <= 0) return 0.0;
    if (!(lambda > 0)) return -std::numeric_limits<double>::infinity();
    if (lambda >= k) return 0.0;  // about even odds or better
    const double first = -lambda + k * std::log(lambda) - std::lgamma(k + 1.0);
    double sum = 1.0, term = 1.0;
    for (double j = k + 1; j < k + 1000; ++j) {
        term *= lambda / j;
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return first + std::log(sum);
}

// Whether the piece's points lie closer to its fit than the points around it would by chance:
// the points within background_tubes of its tube's radius along it tell the density there.
bool beyond_chance(const Piece& piece, const PointCloud& cloud, const CloudIndex& index,
                   const DescriptionScale& scale, const SparseOptions& options,
                   std::vector<std::size_t>& near, Kdtree::QueryScratch& scratch) {
    const double length = piece.fit.length;
    const double tube = options.tube_spreads * piece.fit.spread;
    const double wide = options.background_tubes * tube;
    const Vec3 middle = position(cloud, piece.fit.order[piece.fit.order.size() / 2]);
    double reach = 0.0;
    for (std::size_t q : piece.fit.order)
        reach = std::max(reach, norm(position(cloud, q) - middle));
    reach += wide;
    std::size_t around = 0;
    index.within(middle.x, middle.y, middle.z, reach, near, scratch);
    for (std::size_t q : near) {
        if (std::binary_search(piece.points.begin(), piece.points.end(), q)) continue;
        const EndOffset o = end_offset(piece.fit.fit, position(cloud, q));
        if (o.ahead >= -length - tube && o.ahead <= tube && o.off <= wide) ++around;
    }
    const double expected =
        std::max(static_cast<double>(around), 1.0) * std::pow(tube / wide, scale.dims - 1.0);
    // two points fix the fit; the others line up by chance or not
    const double chance =
        log_poisson_tail(static_cast<double>(piece.points.size()) - 2.0, expected);
    return options.tests_exponent * scale.log_n + chance < 0.0;
}

}  // namespace

SparseCurves sparse_curves(const TripletPoints& triplet_points, const int* merge,
                           const double* height, const PointCloud& cloud,
                           const SparseOptions& options,
                           const std::function<bool(const SparseCurves&)>& take) {
    SparseCurves out;
    std::vector<std::vector<std::size_t>> clusters;
    for (auto& cluster : persistent_clusters(triplet_points, merge, height, options.persistence))
        if (cluster.size() >= 3) clusters.push_back(std::move(cluster));
    const int threads = usable_threads();
    // The clusters fitted and joined with their points far off a fit left out: beyond
    // tube_spreads to judge them, beyond the tighter outlier_spreads for the curves.
    auto pieces_of = [&](double spreads) {
        std::vector<Piece> pieces(clusters.size());
        for_each_block(clusters.size(), 64, threads, [&](std::size_t begin, std::size_t end, int) {
            for (std::size_t i = begin; i < end; ++i)
                pieces[i] = fitted_piece(clusters[i], cloud, options, spreads);
        });
        return joined_pieces(std::move(pieces), cloud, options, spreads);
    };
    const std::vector<Piece> pieces = pieces_of(options.tube_spreads);

    const DescriptionScale scale = description_scale(cloud, options.description);
    std::vector<char> lines_up(pieces.size(), 0);
    if (scale.informative) {
        CloudIndex index(cloud);
        index.build();
        struct Buffers {
            std::vector<std::size_t> near;
            Kdtree::QueryScratch scratch;
        };
        std::vector<Buffers> buffers(static_cast<std::size_t>(threads));
        for_each_block(pieces.size(), 64, threads, [&](std::size_t begin, std::size_t end, int t) {
            Buffers& b = buffers[static_cast<std::size_t>(t)];
            for (std::size_t i = begin; i < end; ++i)
                lines_up[i] =
                    beyond_chance(pieces[i], cloud, index, scale, options, b.near, b.scratch);
        });
    }
    std::vector<char> significant(cloud.size(), 0);
    std::vector<double> spreads;  // per point of a piece beyond chance
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!lines_up[i]) continue;
        const Piece& piece = pieces[i];
        const double per_spacing =
            piece.fit.spread / std::max(spacing_along(piece.fit), scale.least);
        for (std::size_t p : piece.points) {
            significant[p] = 1;
            spreads.push_back(per_spacing);
        }
    }
    std::size_t on = 0;
    for (char c : significant) on += c;
    out.significant_share =
        cloud.empty() ? 0.0 : static_cast<double>(on) / static_cast<double>(cloud.size());
    if (!spreads.empty()) out.spread_per_spacing = median(spreads);
    if (take && !take(out)) return out;

    // whether the short curves are taken is told by the pieces judged; the curves are those
    // fitted tighter, a point on several kept only where it lies about closest
    std::vector<Piece> tight = options.outlier_spreads == options.tube_spreads
                                   ? pieces
                                   : pieces_of(options.outlier_spreads);
    for (const Piece& piece : assigned_pieces(std::move(tight), cloud, options))
        out.curves.push_back(piece.points);
    std::sort(out.curves.begin(), out.curves.end());
    out.curves.erase(std::unique(out.curves.begin(), out.curves.end()), out.curves.end());
    return out;
}

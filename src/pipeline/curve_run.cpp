#include "pipeline/curve_run.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "cloud/coordinate_checks.h"
#include "cloud/distinct_points.h"
#include "cloud/thinning.h"
#include "curves/curve_thickness.h"
#include "curves/description_length.h"
#include "curves/piece_judgement.h"
#include "hclust/triplet_stage/triplet_clustering.h"
#include "host.h"
#include "parallel/blocks.h"
#include "parallel/thread_room.h"
#include "pipeline/stages.h"
#include "postprocess/cleanup.h"
#include "postprocess/gap_split.h"
#include "timing/stage_clock.h"
#include "triplets/triplet.h"

namespace {

using ClusterGroup = std::vector<std::vector<std::size_t>>;

// Merge heights below this are rounding, not distance: exactly collinear triplets measure
// 1e-30 to 1e-14 apart (a tangent of a millionth and an offset of a millionth of s are no
// distance a curve is told by), and the jump test took a jump among those for the cut,
// parting one line into overlapping pieces. The jump rule sees them as 0.
constexpr double rounding_height = 1e-6;

// Whether every coordinate of the cloud is a whole multiple of one step per axis (off by no
// more than a millionth of it) from the axis' least value, as pixels and voxels are, the steps
// no finer than a tenth of the points' spacing (coordinates rounded to a few decimals are not).
bool on_grid(const PointCloud& cloud) {
    if (cloud.size() < 3) return false;
    double spacing = 0.0;
    try {
        spacing = compute_dnn(cloud);
    } catch (const std::invalid_argument&) {
        return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<double> v;
        v.reserve(cloud.size());
        for (const Point& p : cloud) v.push_back(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        if (v.size() < 2) continue;
        double step = std::numeric_limits<double>::infinity();
        for (std::size_t i = 1; i < v.size(); ++i) step = std::min(step, v[i] - v[i - 1]);
        if (!(step > 0) || !std::isfinite(step) || step < 0.1 * spacing) return false;
        for (double x : v) {
            const double steps = (x - v.front()) / step;
            if (!(std::fabs(steps - std::round(steps)) <= 1e-6)) return false;
        }
    }
    return true;
}

// The parameters of the cover rule's own cut, m = 5 and no gap given, for those of a run.
double nan_cut() { return std::numeric_limits<double>::quiet_NaN(); }

QuorvelParameters default_cut(QuorvelParameters params) {
    params.t = 0.0;
    params.tauto = true;
    params.m = CoverOptions{}.m;
    params.is_dmax = false;
    return params;
}

bool is_default_cut(CutRule rule, const QuorvelParameters& params) {
    return rule == CutRule::cover && params.m == CoverOptions{}.m && !params.is_dmax;
}

// The description length of the cloud given the curves, every curve priced: one whose points
// all lie on curves before it describes none of them, and description_length leaves it out.
double priced_length(const ClusterGroup& curves, const PointCloud& cloud,
                     const DescriptionScale& scale) {
    std::vector<char> described(cloud.size(), 0);
    std::size_t unpriced = 0;
    for (const auto& curve : curves) {
        bool own = false;
        for (std::size_t p : curve) {
            own = own || !described[p];
            described[p] = 1;
        }
        // a curve under three points is priced as noise, and so is one of no own points
        if (!own && curve.size() >= 3) ++unpriced;
    }
    return description_length(curves, cloud, scale.options) +
           static_cast<double>(unpriced) * curve_price(scale);
}

// Points on at least one of the curves.
std::size_t points_on(const ClusterGroup& curves, std::size_t cloud_size) {
    std::vector<char> on(cloud_size, 0);
    std::size_t count = 0;
    for (const auto& curve : curves)
        for (std::size_t p : curve) {
            count += !on[p];
            on[p] = 1;
        }
    return count;
}

// The cover rule's curves without those that are pieces of a blob (BlobOptions), each measured
// on all of its points, also where the run was built on a thinned cloud: a thinned curve's
// kept points are a chain, which lies along a line even where the curve fills a blob.
ClusterGroup without_blobs(ClusterGroup curves, const PointCloud& cloud,
                           const FinderOptions& options) {
    const BlobOptions& blobs = options.blobs;
    if (curves.empty()) return curves;
    const double dims = description_scale(cloud, options.cover.description).dims;
    const std::vector<double> reaches{blobs.reach_spacings, blobs.wide_reach_spacings};
    // a helix's own turns may lie within the wider reach, the width of a dense strip within the
    // nearer: a curve lies along a line at one of them
    std::vector<char> blob(curves.size(), 0);
    for_each_block(curves.size(), 1, usable_threads(),
                   [&](std::size_t begin, std::size_t end, int) {
                       for (std::size_t c = begin; c < end; ++c) {
                           if (curves[c].size() < blobs.least_points) continue;
                           const double share =
                               line_share_of(curves[c], cloud, dims, options.thinning.thickness,
                                             reaches, blobs.least_line_share);
                           blob[c] = std::isfinite(share) && share < blobs.least_line_share;
                       }
                   });
    ClusterGroup kept;
    for (std::size_t c = 0; c < curves.size(); ++c)
        if (!blob[c]) kept.push_back(std::move(curves[c]));
    return kept;
}

// The dendrogram with its triplets naming positions in the whole cloud instead of thinned.
TripletDendrogram over_whole_cloud(TripletDendrogram dendrogram, const ThinnedCloud& thinned) {
    for (auto& t : dendrogram.triplets)
        for (std::size_t& p : t) p = thinned.kept[p];
    return dendrogram;
}

}  // namespace

QuorvelParameters front_end_parameters() {
    QuorvelParameters p;
    p.r = 2.0;
    p.r_dnn = true;
    p.k = 13;
    p.n = 2;
    p.a = 0.03;
    p.s = 0.3;
    p.s_dnn = true;
    p.t = 0.0;
    p.tauto = true;
    p.dmax = 0.0;
    p.dmax_dnn = false;
    p.is_dmax = false;
    p.linkage = SINGLE;
    p.m = 5;
    p.verbosity = 0;
    p.skip_rungs = true;
    return p;
}

std::optional<ClusterGroup> sparse_instead(const PointCloud& cloud,
                                           const ClusterGroup& cover_curves,
                                           const SparseChoice& choice, const CoverOptions& finder) {
    // on a grid (pixels, voxels) points line up exactly in every grid direction, and exact
    // lines of every other pixel are no curves of their own; in a cloud in the order it was
    // sampled the cover rule's triplets follow that order, which the wide neighbourhoods of
    // the short curves would not. The grid test comes last: most clouds never get that far.
    if (!choice.enabled || cloud.isOrdered() ||
        curve_like_share(cover_curves, cloud, finder) >= choice.judged_share || on_grid(cloud))
        return std::nullopt;
    const stage_clock::StageTimer timer("short curves", true);
    QuorvelParameters wide = front_end_parameters();
    wide.k = choice.k;
    wide.a = choice.a;
    wide.r = choice.r_dnn;
    wide.s = choice.s_dnn;
    wide.chance_ranked = true;
    TripletDendrogram dendrogram;
    {
        const host::QuietProgress quiet;
        try {
            dendrogram = build_triplet_dendrogram(cloud, wide);
        } catch (const std::invalid_argument&) {
            return std::nullopt;  // no triplets to be had of so wide a neighbourhood
        }
    }
    auto taken = [&](const SparseCurves& judged) {
        return judged.significant_share >= choice.significant_share &&
               judged.spread_per_spacing <= choice.spread_per_spacing;
    };
    SparseCurves found = sparse_curves(dendrogram.triplets, dendrogram.merge.data(),
                                       dendrogram.height.data(), cloud, choice.finder, taken);
    if (!taken(found)) return std::nullopt;
    return std::move(found.curves);
}

const char* cut_rule_name(CutRule rule) {
    switch (rule) {
    case CutRule::cover: return "cover";
    case CutRule::jump: return "jump";
    case CutRule::cover_at: return "cover_at";
    default: return "given";
    }
}

TripletDendrogram build_triplet_dendrogram(const PointCloud& cloud, QuorvelParameters& params) {
    QuorvelParameters used = params;
    // the cut's values too, so that a bad one is refused before the long work
    require_valid(cloud, used);
    make_lengths_absolute(cloud, used, false);
    require_valid(cloud, used);

    // the clustering is the long stage
    const std::vector<triplet> triplets = formed_triplets(cloud, used).triplets;
    host::check_interrupt();
    host::progress(2, progress_stages, "clustering triplets");
    TripletDendrogram dendrogram;
    const stage_clock::StageTimer timer("linkage");
    naming_memory("clustering", triplets.size(), "triplets",
                  static_cast<double>(triplets.size()) * clustering_bytes_per_triplet(), [&] {
                      triplet_dendrogram(triplets, used.s, used.linkage, dendrogram.merge,
                                         dendrogram.height);
                  });
    dendrogram.triplets.reserve(triplets.size());
    for (const triplet& t : triplets)
        dendrogram.triplets.push_back({t.first_index, t.middle_index, t.last_index});

    params = used;
    return dendrogram;
}

namespace {

// The parameters of a cut as the cut uses them: its values checked (a run's dendrogram may be cut
// with other values than it was built with) and a relative dmax made absolute.
QuorvelParameters cut_values(const PointCloud& cloud, QuorvelParameters used, CutRule rule) {
    const bool at_t = rule == CutRule::given || rule == CutRule::cover_at;
    used.tauto = !at_t;
    if (at_t && !(used.t >= 0))
        throw std::invalid_argument("[quorvel] explicit cluster distance (-t) must be >= 0");
    if (used.m == 0)
        throw std::invalid_argument("[quorvel] minimum cluster size (-m) must be >= 1");
    if (used.is_dmax) {
        if (!(used.dmax >= 0))
            throw std::invalid_argument("[quorvel] dmax (-dmax) must be >= 0 when enabled");
        if (used.dmax_dnn) {
            if (!(used.dnn > 0)) used.dnn = compute_dnn(cloud);
            used.dmax *= used.dnn;
            used.dmax_dnn = false;
        }
    }
    used.tauto_used = used.tauto;
    used.removed_clusters = 0;
    return used;
}

// The cover rule's cut (or the cut at used.t finished as the rule finishes, for cover_at), its
// m and gap from used, without tracks where tracks is false.
ClusterGroup cover_rule_cut(const PointCloud& cloud, const TripletDendrogram& dendrogram,
                            CutRule rule, QuorvelParameters& used, CoverResult* cover,
                            const CoverOptions& finder, bool tracks) {
    CoverOptions options = finder;
    options.m = used.m;
    options.gap_given = used.is_dmax;
    options.gap = used.dmax;
    options.tracks = tracks;
    CoverResult chosen = rule == CutRule::cover
                             ? cover_cut(dendrogram.triplets, dendrogram.merge.data(),
                                         dendrogram.height.data(), cloud, options)
                             : cover_cut_at(dendrogram.triplets, dendrogram.merge.data(),
                                            dendrogram.height.data(), cloud, options, used.t);
    used.t_used = chosen.t;
    used.removed_clusters = chosen.removed_clusters;
    ClusterGroup result = std::move(chosen.curves);
    if (cover != nullptr) {
        chosen.curves.clear();
        *cover = std::move(chosen);
    }
    return result;
}

// The cut at used.t or at the jump in the merge heights, as the specified driver cuts: small
// clusters dropped, triplets mapped to points, gaps split.
ClusterGroup plain_cut(const PointCloud& cloud, const TripletDendrogram& dendrogram, CutRule rule,
                       QuorvelParameters& used) {
    const stage_clock::StageTimer timer("cut");
    const std::size_t count = dendrogram.triplets.size();
    ClusterGroup result;
    used.t_used = std::numeric_limits<double>::quiet_NaN();
    const double* heights = dendrogram.height.data();
    std::vector<double> floored;
    const bool jump = rule == CutRule::jump && used.tauto && !dendrogram.height.empty();
    if (jump) {
        floored = dendrogram.height;
        for (double& h : floored)
            if (h < rounding_height) h = 0.0;
        heights = floored.data();
    }
    const std::size_t first = result.size();
    cut_dendrogram(count, dendrogram.merge.data(), heights, used.t, used.tauto, &used.t_used,
                   result);
    if (jump) {
        // the cut between the true heights, as the jump test places it
        const std::vector<double>& h = dendrogram.height;
        const std::size_t k = result.size() - first;
        const std::size_t i = count - k;
        used.t_used = k == 1 ? h.back() : (h[i - 1] + h[i]) * 0.5;
    }
    // small clusters go before the mapping, so m counts triplets, not points
    used.removed_clusters = cleanup_cluster_group(result, used.m);
    for (auto& cluster : result) {
        std::vector<std::size_t> points;
        points.reserve(3 * cluster.size());
        for (std::size_t t : cluster)
            points.insert(points.end(), dendrogram.triplets[t].begin(),
                          dendrogram.triplets[t].end());
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        cluster.swap(points);
    }
    if (used.is_dmax) {
        // gaps are measured on the input cloud, as the specified driver does
        ClusterGroup pieces;
        for (const auto& cluster : result) {
            host::check_interrupt();
            max_step(pieces, cluster, cloud, used.dmax, used.m + 2);
        }
        result = std::move(pieces);
    }
    return result;
}

// cut_curves without its progress reports; under the cover rule without tracks where tracks is
// false (only the finished curves wanted).
ClusterGroup cut_quietly(const PointCloud& cloud, const TripletDendrogram& dendrogram, CutRule rule,
                         QuorvelParameters& params, CoverResult* cover, const CoverOptions& finder,
                         bool tracks = true) {
    QuorvelParameters used = cut_values(cloud, params, rule);
    ClusterGroup result = rule == CutRule::cover || rule == CutRule::cover_at
                              ? cover_rule_cut(cloud, dendrogram, rule, used, cover, finder, tracks)
                              : plain_cut(cloud, dendrogram, rule, used);
    params = used;
    return result;
}

}  // namespace

ClusterGroup cut_curves(const PointCloud& cloud, const TripletDendrogram& dendrogram, CutRule rule,
                        QuorvelParameters& params, CoverResult* cover, const CoverOptions& finder) {
    // the last of the stages that build_triplet_dendrogram reports
    host::progress(3, progress_stages, "mapping curves to points");
    ClusterGroup result = cut_quietly(cloud, dendrogram, rule, params, cover, finder);
    host::progress(progress_stages, progress_stages, "done");
    return result;
}

void check_dendrogram(const TripletDendrogram& dendrogram, std::size_t cloud_size) {
    const std::size_t count = dendrogram.triplets.size();
    const std::size_t rows = count == 0 ? 0 : count - 1;
    if (dendrogram.merge.size() != 2 * rows || dendrogram.height.size() != rows)
        throw std::invalid_argument("[quorvel] the dendrogram does not fit the triplets");
    for (const auto& t : dendrogram.triplets)
        for (std::size_t p : t)
            if (p >= cloud_size)
                throw std::invalid_argument("[quorvel] a triplet names a point outside the cloud");
    // a cut compares them with a distance; NaN, negative or unsorted heights cut nonsense
    for (std::size_t r = 0; r < rows; ++r) {
        const double h = dendrogram.height[r];
        if (!std::isfinite(h) || h < 0 || (r > 0 && h < dendrogram.height[r - 1]))
            throw std::invalid_argument(
                "[quorvel] the dendrogram's merge heights must be finite, >= 0 and ascending");
    }
    // every entry names a triplet or an earlier row, and nothing is merged twice
    std::vector<bool> used_leaf(count, false), used_row(rows, false);
    for (std::size_t r = 0; r < rows; ++r) {
        for (int entry : {dendrogram.merge[r], dendrogram.merge[rows + r]}) {
            const bool leaf = entry < 0;
            const long long k = leaf ? -static_cast<long long>(entry) : entry;
            const bool fits = leaf ? k <= static_cast<long long>(count)
                                   : entry > 0 && static_cast<std::size_t>(entry) <= r;
            std::vector<bool>& used = leaf ? used_leaf : used_row;
            if (!fits || used[static_cast<std::size_t>(k - 1)])
                throw std::invalid_argument("[quorvel] the dendrogram's merge table is not valid");
            used[static_cast<std::size_t>(k - 1)] = true;
        }
    }
}

namespace {

// The curves of a cut of the dendrogram of a thinned cloud (triplets over its positions), as
// cut_curves gives them, over the whole cloud.
ClusterGroup cut_thinned(const ThinnedCloud& thinned, const TripletDendrogram& local, CutRule rule,
                         QuorvelParameters& params, CoverResult* cover,
                         const CoverOptions& finder) {
    return spread_curves(cut_curves(thinned.cloud, local, rule, params, cover, finder), thinned);
}

// cut_run on a cloud without duplicates.
ClusterGroup cut_distinct_run(const PointCloud& cloud, const TripletDendrogram& dendrogram,
                              double thin_radius, CutRule rule, QuorvelParameters& params,
                              CoverResult* cover, bool* sparse, const FinderOptions& options) {
    const CoverOptions& finder = options.cover;
    if (sparse != nullptr) *sparse = false;
    if (!(thin_radius > 0)) {
        const bool default_cut = is_default_cut(rule, params);
        ClusterGroup curves = cut_curves(cloud, dendrogram, rule, params, cover, finder);
        // as a new run cuts it: a thinned run did not take the short curves
        if (default_cut) {
            if (auto short_curves = sparse_instead(cloud, curves, options.sparse, finder)) {
                params.t_used = nan_cut();
                if (sparse != nullptr) *sparse = true;
                return std::move(*short_curves);
            }
        }
        if (rule == CutRule::cover || rule == CutRule::cover_at)
            curves = without_blobs(std::move(curves), cloud, options);
        return curves;
    }
    const ThinnedCloud thinned = thin_cloud(cloud, thin_radius);
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> slot(cloud.size(), none);
    for (std::size_t k = 0; k < thinned.kept.size(); ++k) slot[thinned.kept[k]] = k;
    TripletDendrogram local = dendrogram;
    for (auto& t : local.triplets) {
        for (std::size_t& p : t) {
            if (p >= cloud.size() || slot[p] == none)
                throw std::invalid_argument(
                    "[quorvel] a triplet names a point that the thinning leaves out");
            p = slot[p];
        }
    }
    ClusterGroup curves = cut_thinned(thinned, local, rule, params, cover, finder);
    if (rule == CutRule::cover || rule == CutRule::cover_at)
        curves = without_blobs(std::move(curves), cloud, options);
    return curves;
}

// Whether the finished curves of the cover rule's cut are strips at the scale it judges pieces on.
// Thickness is measured on the finished curves: tracks are paths through a strip, each as thin
// as a path.
bool thick(const CoverResult& cover, const PointCloud& cloud, const DescriptionScale& scale,
           const ThinningChoice& choice) {
    if (!scale.informative) return false;
    const stage_clock::StageTimer timer("thickness check");
    return curve_thickness(cover.finished, cloud, scale.dims, choice.thickness) >=
           choice.thick_from;
}

// The cover rule's own cut (m = 5, no gap given) of a run built with the parameters built: it
// decides whether the short sparse curves are taken and whether thinned copies are tried.
struct DecidingCut {
    QuorvelParameters used;
    CoverResult cover;
    ClusterGroup curves;
};

DecidingCut deciding_cut(const PointCloud& cloud, const TripletDendrogram& dendrogram,
                         const QuorvelParameters& built, const CoverOptions& finder) {
    DecidingCut cut;
    cut.used = default_cut(built);
    cut.curves = cut_quietly(cloud, dendrogram, CutRule::cover, cut.used, &cut.cover, finder);
    return cut;
}

// A thinned copy of the cloud, built and cut by the cover rule; its curves over the whole cloud.
struct ThinnedRun {
    ThinnedCloud thinned;
    double radius = 0.0;
    TripletDendrogram dendrogram;  // over the thinned cloud
    QuorvelParameters built;
    DecidingCut cut;
};

// The cloud thinned to each of the choice's radii in turn, built and cut: the run whose curves
// hold at least as many points as the whole cloud's and describe it shortest, by the choice's
// margin at least; none where no thinned run does.
std::optional<ThinnedRun> thinner_run(const PointCloud& cloud, const QuorvelParameters& params,
                                      const DecidingCut& whole, const DescriptionScale& scale,
                                      const FinderOptions& options) {
    const ThinningChoice& choice = options.thinning;
    const stage_clock::StageTimer timer("thinned tries", true);
    const host::QuietProgress quiet;
    const double dnn = compute_dnn(cloud);
    double shortest = priced_length(whole.curves, cloud, scale) -
                      choice.thinner_by * static_cast<double>(cloud.size());
    // thinning is to find the curves whole, not to give them up for noise
    const std::size_t covered = points_on(whole.curves, cloud.size());
    std::optional<ThinnedRun> best;
    for (double factor : choice.radii_dnn) {
        host::check_interrupt();
        const std::string trying =
            "trying the cloud thinned to " + std::to_string(static_cast<int>(factor)) + " dNN";
        host::progress_within(1.0, trying.c_str());
        const host::QuietProgress quiet;
        ThinnedRun run;
        run.radius = factor * dnn;
        run.thinned = thin_cloud(cloud, run.radius);
        if (run.thinned.kept.size() == cloud.size()) continue;
        run.built = params;
        try {
            run.dendrogram = build_triplet_dendrogram(run.thinned.cloud, run.built);
        } catch (const std::invalid_argument&) {
            continue;  // too few points left to form triplets of
        }
        run.cut = deciding_cut(run.thinned.cloud, run.dendrogram, run.built, options.cover);
        run.cut.curves = spread_curves(run.cut.curves, run.thinned);
        if (points_on(run.cut.curves, cloud.size()) < covered) continue;
        const double length = priced_length(run.cut.curves, cloud, scale);
        if (!(length < shortest)) continue;
        shortest = length;
        best = std::move(run);
    }
    return best;
}

// A run on the cloud thinned to the radius the user gave.
CurveRun run_thinned(const PointCloud& cloud, const QuorvelParameters& params, CutRule rule,
                     const Thinning& thinning, const CoverOptions& finder) {
    CurveRun run;
    run.used = params;
    require_valid(cloud, params);
    const double radius =
        thinning.radius_dnn ? thinning.radius * compute_dnn(cloud) : thinning.radius;
    const ThinnedCloud thinned = thin_cloud(cloud, radius);
    // dNN of the kept points would fail for want of a second point, in words about dNN
    if (thinned.kept.size() < 2 && cloud.size() >= 2)
        throw std::invalid_argument("[quorvel] thinning radius (-thin) too large: it keeps " +
                                    std::to_string(thinned.kept.size()) + " of " +
                                    std::to_string(cloud.size()) +
                                    " points, a curve needs more; give a smaller one");
    const TripletDendrogram local = build_triplet_dendrogram(thinned.cloud, run.used);
    run.dendrogram = over_whole_cloud(local, thinned);
    run.thin_radius = radius;
    run.kept = thinned.kept.size();
    run.curves = cut_thinned(thinned, local, rule, run.used, &run.cover, finder);
    return run;
}

// A run on the whole cloud without thinning; under the cover rule's own cut the short sparse
// curves are taken where the sparse choice takes them.
CurveRun run_whole(const PointCloud& cloud, const QuorvelParameters& params, CutRule rule,
                   const FinderOptions& options) {
    CurveRun run;
    run.used = params;
    run.dendrogram = build_triplet_dendrogram(cloud, run.used);
    run.kept = cloud.size();
    run.curves = cut_curves(cloud, run.dendrogram, rule, run.used, &run.cover, options.cover);
    if (!is_default_cut(rule, params)) return run;
    if (auto short_curves = sparse_instead(cloud, run.curves, options.sparse, options.cover)) {
        run.curves = std::move(*short_curves);
        run.sparse = true;
        run.used.t_used = nan_cut();
    }
    return run;
}

// A run under the cover rule with automatic thinning: the rule's own cut of the whole cloud
// decides; the short sparse curves are taken where the sparse choice takes them, else a thinned
// copy where the curves are thick and a thinned run describes the cloud shorter; the cut asked
// for is then made of the run taken.
CurveRun run_deciding(const PointCloud& cloud, const QuorvelParameters& params, CutRule rule,
                      const FinderOptions& options) {
    CurveRun run;
    run.used = params;
    run.dendrogram = build_triplet_dendrogram(cloud, run.used);
    run.kept = cloud.size();
    // the rule reports its steps
    host::progress(3, progress_stages, "cover rule");
    DecidingCut decided = deciding_cut(cloud, run.dendrogram, run.used, options.cover);
    const bool default_asked = is_default_cut(rule, params);
    std::optional<ClusterGroup> short_curves;
    if (default_asked)
        short_curves = sparse_instead(cloud, decided.curves, options.sparse, options.cover);
    if (short_curves) {
        // the per-branch cut of the second dendrogram has no one height
        host::progress(3, progress_stages, "mapping curves to points");
        run.used = decided.used;
        run.used.t_used = nan_cut();
        run.cover = std::move(decided.cover);
        run.curves = std::move(*short_curves);
        run.sparse = true;
        host::progress(progress_stages, progress_stages, "done");
        return run;
    }
    const DescriptionScale scale = description_scale(cloud, options.cover.description);
    std::optional<ThinnedRun> thinner;
    if (thick(decided.cover, cloud, scale, options.thinning))
        thinner = thinner_run(cloud, params, decided, scale, options);
    if (thinner) {
        run.dendrogram = std::move(thinner->dendrogram);  // over the thinned cloud until the end
        run.thin_radius = thinner->radius;
        run.kept = thinner->thinned.kept.size();
        run.used = thinner->built;
        decided = std::move(thinner->cut);
    }
    if (default_asked) {
        // the cut asked for is the one that decided
        run.used = decided.used;
        run.cover = std::move(decided.cover);
        run.curves = std::move(decided.curves);
        host::progress(progress_stages, progress_stages, "done");
    } else if (thinner) {
        run.curves = cut_thinned(thinner->thinned, run.dendrogram, rule, run.used, &run.cover,
                                 options.cover);
    } else {
        run.curves = cut_curves(cloud, run.dendrogram, rule, run.used, &run.cover, options.cover);
    }
    if (thinner) run.dendrogram = over_whole_cloud(std::move(run.dendrogram), thinner->thinned);
    return run;
}

// thick_curves on a cloud without duplicates.
bool distinct_thick_curves(const PointCloud& cloud, const TripletDendrogram& dendrogram,
                           const FinderOptions& options) {
    const DescriptionScale scale = description_scale(cloud, options.cover.description);
    if (!scale.informative) return false;
    QuorvelParameters params = default_cut(QuorvelParameters{});
    CoverResult cover;
    cut_quietly(cloud, dendrogram, CutRule::cover, params, &cover, options.cover, false);
    return thick(cover, cloud, scale, options.thinning);
}

// find_curves on a cloud without duplicates.
CurveRun find_distinct_curves(const PointCloud& cloud, const QuorvelParameters& params,
                              CutRule rule, const Thinning& thinning,
                              const FinderOptions& options) {
    CurveRun run;
    if (!thinning.automatic && thinning.radius > 0)
        run = run_thinned(cloud, params, rule, thinning, options.cover);
    // a cut finished as the cover rule finishes is thinned as the rule's own
    else if (!thinning.automatic || (rule != CutRule::cover && rule != CutRule::cover_at))
        run = run_whole(cloud, params, rule, options);
    else
        run = run_deciding(cloud, params, rule, options);
    if ((rule == CutRule::cover || rule == CutRule::cover_at) && !run.sparse)
        run.curves = without_blobs(std::move(run.curves), cloud, options);
    return run;
}

// dNN is a spacing: a cloud of many rows at one place has none, and a length in dNN then
// cannot be made absolute (one point alone is refused by compute_dnn in its own words).
void require_spacing(const DistinctCloud& distinct, bool needs_dnn) {
    if (needs_dnn && distinct.cloud.size() < 2 && distinct.place.size() >= 2)
        throw std::invalid_argument("[quorvel] all " + std::to_string(distinct.place.size()) +
                                    " points lie at one place: there is no spacing to compute "
                                    "dNN from");
}

bool needs_dnn(const QuorvelParameters& params, const Thinning& thinning) {
    return params.r_dnn || params.s_dnn || (params.is_dmax && params.dmax_dnn) ||
           (!thinning.automatic && thinning.radius > 0 && thinning.radius_dnn);
}

// The dendrogram of a run over the rows of the whole cloud, each point named by its first
// row, as over_whole_cloud names the points of a thinned one.
TripletDendrogram over_rows(TripletDendrogram dendrogram, const DistinctCloud& distinct) {
    for (auto& t : dendrogram.triplets)
        for (std::size_t& p : t) p = distinct.first[p];
    return dendrogram;
}

// A dendrogram over rows of the whole cloud as one over its distinct points.
TripletDendrogram over_places(TripletDendrogram dendrogram, const DistinctCloud& distinct) {
    for (auto& t : dendrogram.triplets)
        for (std::size_t& p : t) {
            if (p >= distinct.place.size())
                throw std::invalid_argument("[quorvel] a triplet names a point outside the cloud");
            p = distinct.place[p];
        }
    return dendrogram;
}

}  // namespace

CurveRun find_curves(const PointCloud& cloud, const QuorvelParameters& params, CutRule rule,
                     const Thinning& thinning, const FinderOptions& options) {
    // refusals that name a point name its row
    require_valid(cloud, params);
    const DistinctCloud distinct = distinct_points(cloud);
    if (distinct.cloud.size() == cloud.size()) {
        CurveRun run = find_distinct_curves(cloud, params, rule, thinning, options);
        run.distinct = cloud.size();
        return run;
    }
    // points that coincide only because their doubles cannot tell them apart are no repeats
    const std::string precision = coordinate_precision_error(cloud);
    if (!precision.empty()) throw std::invalid_argument(precision);
    require_spacing(distinct, needs_dnn(params, thinning));
    CurveRun run = find_distinct_curves(distinct.cloud, params, rule, thinning, options);
    run.dendrogram = over_rows(std::move(run.dendrogram), distinct);
    run.curves = rows_of(run.curves, distinct);
    run.distinct = distinct.cloud.size();
    return run;
}

std::vector<std::vector<std::size_t>> cut_run(const PointCloud& cloud,
                                              const TripletDendrogram& dendrogram,
                                              double thin_radius, CutRule rule,
                                              QuorvelParameters& params, CoverResult* cover,
                                              bool* sparse, const FinderOptions& options) {
    const DistinctCloud distinct = distinct_points(cloud);
    if (distinct.cloud.size() == cloud.size())
        return cut_distinct_run(cloud, dendrogram, thin_radius, rule, params, cover, sparse,
                                options);
    require_spacing(distinct, params.is_dmax && params.dmax_dnn && !(params.dnn > 0));
    return rows_of(cut_distinct_run(distinct.cloud, over_places(dendrogram, distinct), thin_radius,
                                    rule, params, cover, sparse, options),
                   distinct);
}

bool thick_curves(const PointCloud& cloud, const TripletDendrogram& dendrogram,
                  const FinderOptions& options) {
    const DistinctCloud distinct = distinct_points(cloud);
    if (distinct.cloud.size() == cloud.size())
        return distinct_thick_curves(cloud, dendrogram, options);
    return distinct_thick_curves(distinct.cloud, over_places(dendrogram, distinct), options);
}

// The pipeline driver: validation, dNN scaling, smoothing, triplets, clustering, cleanup,
// mapping to points and optional gap splitting, in that order.
#include "pipeline/quorvel.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "cloud/neighbour_stats.h"
#include "cloud/smoothing.h"
#include "hclust/triplet_clustering.h"
#include "host.h"
#include "output/csv_writer.h"
#include "output/gnuplot.h"
#include "postprocess/cleanup.h"
#include "postprocess/gap_split.h"
#include "triplets/triplet.h"

namespace {

using ClusterGroup = std::vector<std::vector<std::size_t>>;

void require_valid(const PointCloud& cloud, const QuorvelParameters& params) {
    std::string err;
    if (!validate_parameters(cloud, params, err)) throw std::invalid_argument(err);
}

bool needs_dnn(const QuorvelParameters& params) {
    // A relative dmax matters only when gap splitting is on.
    return params.r_dnn || params.s_dnn || (params.is_dmax && params.dmax_dnn);
}

double compute_dnn(const PointCloud& cloud) {
    if (cloud.size() < 2)
        throw std::invalid_argument("[quorvel] at least two points are required to compute dNN");
    const double q = first_quartile(cloud);
    const double dnn = std::sqrt(q);
    // sqrt of a negative q is NaN, so this one test covers every unusable value.
    if (!std::isfinite(dnn) || dnn <= 0)
        throw std::invalid_argument("[quorvel] dNN computed as zero. Remove duplicate points.");
    return dnn;
}

void write_debug_files(const PointCloud& cloud, const PointCloud& smoothed) {
    // Failures are reported and ignored: the files only help to look at the smoothing.
    if (!cloud_to_csv(smoothed, "debug_smoothed.csv"))
        host::console() << "[Error] can't write debug_smoothed.csv" << std::endl;
    if (!debug_gnuplot(cloud, smoothed, "debug_smoothed.gnuplot"))
        host::console() << "[Error] can't write debug_smoothed.gnuplot" << std::endl;
}

}  // namespace

ClusterGroup quorvel(const PointCloud& cloud, QuorvelParameters& params,
                     std::vector<double>* cdist) {
    require_valid(cloud, params);

    // Everything below works on the copy, so a failure leaves the caller's record untouched.
    QuorvelParameters used = params;
    if (needs_dnn(params)) {
        used.dnn = compute_dnn(cloud);
        if (params.r_dnn) used.r *= used.dnn;
        if (params.s_dnn) used.s *= used.dnn;
        if (params.is_dmax && params.dmax_dnn) used.dmax *= used.dnn;
    }
    used.r_dnn = false;
    used.s_dnn = false;
    used.dmax_dnn = false;
    // Scaling can push a value out of range (a radius that underflows to 0, say).
    require_valid(cloud, used);

    // Stage boundaries for the host's progress display; the clustering is the long one.
    const int stages = 4;
    host::progress(0, stages, "smoothing");
    PointCloud smoothed;
    smoothen_cloud(cloud, smoothed, used.r);
    if (used.verbosity > 1) write_debug_files(cloud, smoothed);

    host::progress(1, stages, "forming triplets");
    std::vector<triplet> triplets;
    generate_triplets(smoothed, triplets, used.k, used.n, used.a);

    host::progress(2, stages, "clustering triplets");
    used.tauto_used = used.tauto;
    ClusterGroup result;
    compute_hc(smoothed, result, triplets, used.s, used.t, used.tauto, used.dmax, used.is_dmax,
               used.linkage, &used.t_used, cdist);

    host::progress(3, stages, "mapping curves to points");
    // Small clusters go before the mapping, so m counts triplets, not points.
    used.removed_clusters = cleanup_cluster_group(result, used.m);
    cluster_triplets_to_points(triplets, result);

    if (used.is_dmax) {
        // Gaps are measured on the input cloud: dmax refers to the spacing the user sees,
        // and smoothing pulls the ends of a piece inwards.
        ClusterGroup pieces;
        for (const auto& cluster : result) max_step(pieces, cluster, cloud, used.dmax, used.m + 2);
        result = std::move(pieces);
    }

    host::progress(stages, stages, "done");
    params = used;
    return result;
}

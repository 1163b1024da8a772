// The steps shared with the front ends' pipeline live in stages.cpp; what is the driver's own
// is the order of the steps, dmax scaled with the other lengths and the cut inside clustering.
#include "pipeline/quorvel.h"

#include <utility>

#include "hclust/triplet_stage/triplet_clustering.h"
#include "host.h"
#include "pipeline/stages.h"
#include "postprocess/cleanup.h"
#include "postprocess/gap_split.h"
#include "triplets/triplet.h"

namespace {

using ClusterGroup = std::vector<std::vector<std::size_t>>;

}  // namespace

ClusterGroup quorvel(const PointCloud& cloud, QuorvelParameters& params,
                     std::vector<double>* cdist) {
    require_valid(cloud, params);

    // Everything below works on the copy, so a failure leaves the caller's record untouched.
    QuorvelParameters used = params;
    make_lengths_absolute(cloud, used, true);
    // Scaling can push a value out of range (a radius that underflows to 0, say).
    require_valid(cloud, used);

    // the clustering is the long stage
    const FormedTriplets formed = formed_triplets(cloud, used);
    const PointCloud& smoothed = formed.smoothed;
    const std::vector<triplet>& triplets = formed.triplets;
    host::progress(2, progress_stages, "clustering triplets");
    used.tauto_used = used.tauto;
    ClusterGroup result;
    naming_memory("clustering", triplets.size(), "triplets",
                  static_cast<double>(triplets.size()) * clustering_bytes_per_triplet(), [&] {
                      compute_hc(smoothed, result, triplets, used.s, used.t, used.tauto, used.dmax,
                                 used.is_dmax, used.linkage, &used.t_used, cdist);
                  });

    host::progress(3, progress_stages, "mapping curves to points");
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

    host::progress(progress_stages, progress_stages, "done");
    params = used;
    return result;
}

#include "pipeline/curve_run.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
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

const char* cut_rule_name(CutRule rule) {
    switch (rule) {
    case CutRule::cover: return "cover";
    case CutRule::jump: return "jump";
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
    host::progress(2, progress_stages, "clustering triplets");
    TripletDendrogram dendrogram;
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

ClusterGroup cut_curves(const PointCloud& cloud, const TripletDendrogram& dendrogram, CutRule rule,
                        QuorvelParameters& params, CoverResult* cover) {
    QuorvelParameters used = params;
    used.tauto = rule != CutRule::given;
    if (rule == CutRule::given && !(used.t >= 0))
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

    // the last of the stages that build_triplet_dendrogram reports
    host::progress(3, progress_stages, "mapping curves to points");
    const std::size_t count = dendrogram.triplets.size();
    ClusterGroup result;
    if (rule == CutRule::cover) {
        CoverOptions options;
        options.m = used.m;
        options.gap_given = used.is_dmax;
        options.gap = used.dmax;
        CoverResult chosen = cover_cut(dendrogram.triplets, dendrogram.merge.data(),
                                       dendrogram.height.data(), cloud, options);
        used.t_used = chosen.t;
        used.removed_clusters = chosen.removed_clusters;
        result = std::move(chosen.curves);
        if (cover != nullptr) {
            chosen.curves.clear();
            *cover = std::move(chosen);
        }
    } else {
        used.t_used = std::numeric_limits<double>::quiet_NaN();
        cut_dendrogram(count, dendrogram.merge.data(), dendrogram.height.data(), used.t, used.tauto,
                       &used.t_used, result);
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
            for (const auto& cluster : result)
                max_step(pieces, cluster, cloud, used.dmax, used.m + 2);
            result = std::move(pieces);
        }
    }
    host::progress(progress_stages, progress_stages, "done");
    params = used;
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

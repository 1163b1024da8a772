/*
 * Filters, then rewrites, one shared list of clusters in place; once the second step has run,
 * sizes count points, so m would be compared with something else.
 */
#include "postprocess/cleanup.h"

#include <algorithm>

std::size_t cleanup_cluster_group(std::vector<std::vector<std::size_t>>& groups, std::size_t m) {
    const std::size_t before = groups.size();
    // one pass that moves survivors forward; same result as erasing at each position
    const auto kept =
        std::remove_if(groups.begin(), groups.end(),
                       [m](const std::vector<std::size_t>& c) { return c.size() < m; });
    groups.erase(kept, groups.end());
    return before - groups.size();
}

void cluster_triplets_to_points(const std::vector<triplet>& triplets,
                                std::vector<std::vector<std::size_t>>& groups) {
    // One buffer serves every cluster, since clearing it keeps its capacity.
    std::vector<std::size_t> points;
    for (std::vector<std::size_t>& cluster : groups) {
        if (cluster.empty()) continue;
        points.clear();
        points.reserve(3 * cluster.size());
        for (const std::size_t t : cluster) {
            const triplet& tr = triplets[t];
            points.push_back(tr.first_index);
            points.push_back(tr.middle_index);
            points.push_back(tr.last_index);
        }
        // Triplets may share points, and unique drops only adjacent repeats, hence the sort: (4,
        // 5, 6) and (5, 6, 7) become 4, 5, 5, 6, 6, 7 and then 4, 5, 6, 7.
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        cluster.assign(points.begin(), points.end());
    }
}

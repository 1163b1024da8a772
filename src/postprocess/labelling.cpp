// Point labelling: cluster numbers into the points, and optionally one cluster per
// combination of overlapping curves.
#include "postprocess/labelling.h"

#include <algorithm>

void add_clusters(PointCloud& cloud, std::vector<std::vector<std::size_t>>& clusters,
                  bool separate_overlaps) {
    for (std::size_t c = 0; c < clusters.size(); ++c)
        for (std::size_t p : clusters[c]) cloud.at(p).cluster_ids.insert(c);

    if (!separate_overlaps) return;

    std::vector<std::vector<std::size_t>> overlaps;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const auto& ids = cloud[i].cluster_ids;
        if (ids.size() < 2) continue;
        // A plain scan: the number of distinct combinations stays small in practice.
        bool matched = false;
        for (auto& overlap : overlaps) {
            if (cloud[overlap.front()].cluster_ids == ids) {
                overlap.push_back(i);
                matched = true;
            }
        }
        if (!matched) overlaps.push_back({i});
        for (std::size_t c : ids) {
            // Numbers left from an earlier group may name no cluster of this one.
            if (c >= clusters.size()) continue;
            auto& members = clusters[c];
            members.erase(std::remove(members.begin(), members.end(), i), members.end());
        }
    }
    clusters.insert(clusters.end(), overlaps.begin(), overlaps.end());
}

#include "curves/duplicate_curves.h"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "geometry/cloud_index.h"
#include "geometry/euclidean_mst.h"

std::vector<std::vector<std::size_t>> drop_duplicate_curves(
    std::vector<std::vector<std::size_t>> curves, const PointCloud& cloud,
    const DuplicateOptions& options) {
    if (curves.size() < 2) return curves;
    std::vector<std::size_t> order(curves.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return curves[a].size() > curves[b].size();
    });
    CloudIndex index(cloud);
    std::vector<char> dropped(curves.size(), 0), on_small(cloud.size(), 0);
    std::vector<std::size_t> shared;
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::vector<std::size_t>& small = curves[order[k]];
        if (small.size() < 3) continue;
        double reach = -1.0;  // computed when a larger curve holds most of its points
        for (std::size_t q : small) on_small[q] = 1;
        for (std::size_t j = 0; j < k && !dropped[order[k]]; ++j) {
            if (dropped[order[j]]) continue;
            const std::vector<std::size_t>& large = curves[order[j]];
            shared.clear();
            std::set_intersection(small.begin(), small.end(), large.begin(), large.end(),
                                  std::back_inserter(shared));
            if (!(static_cast<double>(shared.size()) >=
                  options.shared_share * static_cast<double>(small.size())))
                continue;
            if (reach < 0) reach = options.near_spacings * middle_tree_edge(small, cloud);
            std::size_t near = 0;
            for (std::size_t q : large) {
                if (on_small[q]) {
                    ++near;
                    continue;
                }
                const auto& around = index.within(cloud[q].x, cloud[q].y, cloud[q].z, reach);
                if (std::any_of(around.begin(), around.end(),
                                [&](std::size_t v) { return on_small[v] != 0; }))
                    ++near;
            }
            if (static_cast<double>(near) >= options.near_share * static_cast<double>(large.size()))
                dropped[order[k]] = 1;
        }
        for (std::size_t q : small) on_small[q] = 0;
    }
    std::vector<std::vector<std::size_t>> kept;
    for (std::size_t i = 0; i < curves.size(); ++i)
        if (!dropped[i]) kept.push_back(std::move(curves[i]));
    return kept;
}

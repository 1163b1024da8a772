#include "curves/duplicate_curves.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "geometry/euclidean_mst.h"
#include "host.h"
#include "kdtree/kdtree.h"

namespace {

// Whether at least near_share of the large curve's points lie within reach of the small curve's
// (its own points among them): the larger curve's points each against the nearest of the small
// curve's, through a tree of those, until the count decides. Where a small curve lies inside one
// that runs on far beyond it, most of the larger curve's points are far, and the count soon
// says so.
bool near_enough(const std::vector<std::size_t>& large, const std::vector<char>& on_small,
                 Kdtree::KdTree& small_tree, const std::vector<std::size_t>& small,
                 const PointCloud& cloud, double reach, double near_share) {
    const double enough = near_share * static_cast<double>(large.size());
    std::vector<std::size_t> found;
    std::vector<double> distances;
    std::size_t near = 0, far = 0;
    for (std::size_t q : large) {
        // decided once enough are near, or too many far for enough to be
        if (static_cast<double>(near) >= enough) return true;
        if (static_cast<double>(large.size() - far) < enough) return false;
        if (on_small[q]) {
            ++near;
            continue;
        }
        const double at[3] = {cloud[q].x, cloud[q].y, cloud[q].z};
        small_tree.k_nearest_positions(at, 3, 1, found, distances);
        bool close = false;
        if (!found.empty()) {
            const Point& v = cloud[small[found[0]]];
            const double dx = at[0] - v.x, dy = at[1] - v.y, dz = at[2] - v.z;
            // as a search within reach of q measures it
            close = dx * dx + dy * dy + dz * dz <= reach * reach;
        }
        ++(close ? near : far);
    }
    return static_cast<double>(near) >= enough;
}

}  // namespace

std::vector<std::vector<std::size_t>> drop_duplicate_curves(
    std::vector<std::vector<std::size_t>> curves, const PointCloud& cloud,
    const DuplicateOptions& options) {
    if (curves.size() < 2) return curves;
    std::vector<std::size_t> order(curves.size()), rank(curves.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return curves[a].size() > curves[b].size();
    });
    for (std::size_t k = 0; k < order.size(); ++k) rank[order[k]] = k;
    std::vector<std::size_t> first(cloud.size() + 1, 0);
    for (const auto& curve : curves)
        for (std::size_t p : curve) ++first[p + 1];
    for (std::size_t p = 0; p < cloud.size(); ++p) first[p + 1] += first[p];
    std::vector<std::size_t> on(first.back());
    {
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        for (std::size_t k = 0; k < order.size(); ++k)
            for (std::size_t p : curves[order[k]]) on[fill[p]++] = order[k];
    }
    std::vector<char> dropped(curves.size(), 0), on_small(cloud.size(), 0);
    std::vector<std::size_t> shared(curves.size(), 0), met, holders;
    for (std::size_t k = 1; k < order.size(); ++k) {
        host::check_interrupt_anywhere();
        const std::vector<std::size_t>& small = curves[order[k]];
        const std::size_t n = small.size();
        if (n < 3) continue;
        const double need = options.shared_share * static_cast<double>(n);
        holders.clear();
        // the larger curves kept before it that hold at least need of its points (every one
        // where need is nothing), through the curves on each of its points
        if (!(need > 0)) {
            for (std::size_t j = 0; j < k; ++j)
                if (!dropped[order[j]]) holders.push_back(order[j]);
        } else {
            for (std::size_t q : small)
                for (std::size_t x = first[q]; x < first[q + 1] && rank[on[x]] < k; ++x) {
                    const std::size_t c = on[x];
                    if (dropped[c]) continue;
                    if (shared[c]++ == 0) met.push_back(c);
                }
            for (std::size_t c : met) {
                if (static_cast<double>(shared[c]) >= need) holders.push_back(c);
                shared[c] = 0;
            }
            met.clear();
            std::sort(holders.begin(), holders.end(),
                      [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
        }
        if (holders.empty()) continue;
        // the larger curve's points near the small one's: a tree of the small curve's points
        for (std::size_t q : small) on_small[q] = 1;
        std::vector<Kdtree::KdNode> entries;
        for (std::size_t q : small) entries.emplace_back(cloud[q].as_vector());
        Kdtree::KdTree tree(&entries, 2);
        const double reach = options.near_spacings * middle_tree_edge(small, cloud);
        for (std::size_t c : holders)
            if (near_enough(curves[c], on_small, tree, small, cloud, reach, options.near_share)) {
                dropped[order[k]] = 1;
                break;
            }
        for (std::size_t q : small) on_small[q] = 0;
    }
    std::vector<std::vector<std::size_t>> kept;
    for (std::size_t i = 0; i < curves.size(); ++i)
        if (!dropped[i]) kept.push_back(std::move(curves[i]));
    return kept;
}

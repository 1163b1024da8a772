#include "curves/noise_curves.h"

#include <algorithm>
#include <cmath>

#include "curves/description_length.h"
#include "curves/path_end.h"
#include "geometry/euclidean_mst.h"
#include "geometry/tree_path.h"
#include "geometry/vec3.h"
#include "host.h"
#include "kdtree/kdtree.h"

namespace {

// Nats per point for a point's place along a path (cloud positions in order) and its offset
// from that path (to the path's nearest vertex), a Gaussian as curve_place has it. In three
// dimensions the offsets from the line through six neighbours are small in a blob of noise
// too; the offsets from a path through it are not.
double place_along_path(const std::vector<std::size_t>& points,
                        const std::vector<std::size_t>& path, const PointCloud& cloud,
                        const DescriptionScale& scale) {
    std::vector<Kdtree::KdNode> entries;
    for (std::size_t p : path)
        entries.emplace_back(std::vector<double>{cloud[p].x, cloud[p].y, cloud[p].z});
    Kdtree::KdTree nearest(&entries, 2);
    std::vector<std::size_t> found;
    std::vector<double> distances;
    double sum = 0.0;
    for (std::size_t p : points) {
        const Vec3 at = position(cloud, p);
        const double query[3] = {at.x, at.y, at.z};
        nearest.k_nearest_positions(query, 3, 1, found, distances);
        const Vec3 off = at - position(cloud, path[found[0]]);
        sum += dot(off, off);
    }
    return place_cost(path_arc(path, cloud).back(), sum / static_cast<double>(points.size()),
                      scale);
}

// The longest path of the tree over points, as cloud positions.
std::vector<std::size_t> tree_path(const std::vector<std::size_t>& points,
                                   const std::vector<TreeEdge>& tree) {
    std::vector<std::size_t> path;
    for (std::size_t v : longest_path(points.size(), tree).vertices) path.push_back(points[v]);
    return path;
}

}  // namespace

std::vector<std::vector<std::size_t>> drop_noise_curves(
    std::vector<std::vector<std::size_t>> curves, const PointCloud& cloud,
    const NoiseOptions& options, const DescriptionOptions& description,
    const std::vector<std::vector<std::size_t>>* paths) {
    const double margin = options.margin;
    const DescriptionScale scale = description_scale(cloud, description);
    if (!scale.informative || curves.empty()) return curves;
    const std::size_t n = cloud.size();
    const std::size_t count = curves.size();
    // the curves on each point, in the curves' order, laid end to end
    std::vector<std::size_t> first(n + 1, 0);
    for (const auto& curve : curves)
        for (std::size_t p : curve) ++first[p + 1];
    for (std::size_t p = 0; p < n; ++p) first[p + 1] += first[p];
    std::vector<std::size_t> on(first[n]);
    {
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        for (std::size_t c = 0; c < count; ++c)
            for (std::size_t p : curves[c]) on[fill[p]++] = c;
    }
    // what a point costs on each curve: which curve, and its place along and across it (in
    // three dimensions measured from the curve's path too, the larger counting); curves too
    // short to have a place are never dropped
    std::vector<char> alive(count, 1), droppable(count, 1);
    std::vector<double> unit(count, 0.0);
    for (std::size_t c = 0; c < count; ++c) {
        host::check_interrupt_anywhere();
        if (curves[c].size() < 3) {
            droppable[c] = 0;
            unit[c] =
                scattered_cost(curves[c].size(), scale) / static_cast<double>(curves[c].size());
            continue;
        }
        const std::vector<TreeEdge> tree = euclidean_mst(curves[c], cloud);
        double place = curve_place(curves[c], tree, cloud, scale);
        if (scale.dims == 3.0) {
            const bool given = paths != nullptr && (*paths)[c].size() >= 2;
            place = std::max(
                place, place_along_path(curves[c], given ? (*paths)[c] : tree_path(curves[c], tree),
                                        cloud, scale));
        }
        unit[c] = curve_point_cost(curves[c].size(), place, scale);
    }
    const double price = curve_price(scale);
    // A point is described by the first curve on it; without that curve, by the next one, or
    // as noise. What dropping a curve saves: its price and its points' costs on it, less their
    // costs on the next curves and as noise. Dropping one changes the sums of the curves its
    // points lie on only, so those points are taken out of the sums and put back.
    std::vector<double> saving(count, price);
    std::vector<std::size_t> orphans(count, 0);
    std::size_t noise = 0;
    auto account = [&](std::size_t p, bool add) {
        std::size_t by = count, next = count;
        for (std::size_t k = first[p]; k < first[p + 1] && next == count; ++k) {
            if (!alive[on[k]]) continue;
            if (by == count)
                by = on[k];
            else
                next = on[k];
        }
        if (by == count) {
            add ? ++noise : --noise;
            return;
        }
        const double own = unit[by] - (next == count ? 0.0 : unit[next]);
        saving[by] += add ? own : -own;
        if (next == count) add ? ++orphans[by] : --orphans[by];
    };
    for (std::size_t p = 0; p < n; ++p) account(p, true);
    // Drops the given curves: their points (each once) leave the sums and come back without them.
    std::vector<char> seen(n, 0);
    std::vector<std::size_t> touched;
    auto drop = [&](const std::vector<std::size_t>& which) {
        touched.clear();
        for (std::size_t c : which)
            for (std::size_t p : curves[c])
                if (!seen[p]) {
                    seen[p] = 1;
                    touched.push_back(p);
                }
        for (std::size_t p : touched) account(p, false);
        for (std::size_t c : which) alive[c] = 0;
        for (std::size_t p : touched) {
            account(p, true);
            seen[p] = 0;
        }
    };
    std::vector<char> group(count, 0);
    for (;;) {
        host::check_interrupt_anywhere();
        const double noise_cost = scattered_cost(noise, scale);
        std::size_t worst = count;
        double most = 0.0;
        for (std::size_t c = 0; c < count; ++c) {
            if (!alive[c] || !droppable[c]) continue;
            const double size = static_cast<double>(curves[c].size());
            // what dropping it saves, and what its points would save as noise were it the
            // only curve on them: curves of noise that overlap hand their points to each other
            const double s =
                std::max(saving[c] - (scattered_cost(noise + orphans[c], scale) - noise_cost),
                         price + size * unit[c] -
                             (scattered_cost(noise + curves[c].size(), scale) - noise_cost)) /
                size;
            if (s > margin && (worst == count || s > most)) {
                worst = c;
                most = s;
            }
        }
        if (worst != count) {
            drop({worst});
            continue;
        }
        // Where chance curves cover nearly every point, there is hardly any noise, and one
        // of them alone as noise would make its points a rare, dear kind; weighed together,
        // as the noise they would all be, they describe their points no better. The group
        // starts as every curve that may go and keeps those that would save something with
        // the rest of it dropped too (a margin on each would unravel it: every curve that
        // leaves takes its points from the noise and makes noise dearer for the others);
        // it goes where together they save more than the margin a point.
        std::size_t members = 0;
        double noise_unit = 0.0;
        for (std::size_t c = 0; c < count; ++c) {
            group[c] = alive[c] && droppable[c];
            members += group[c];
        }
        for (bool changed = true; changed && members;) {
            changed = false;
            std::size_t freed = noise;
            for (std::size_t p = 0; p < n; ++p) {
                bool held = false, by_group = false;
                for (std::size_t k = first[p]; k < first[p + 1]; ++k) {
                    if (!alive[on[k]]) continue;
                    (group[on[k]] ? by_group : held) = true;
                }
                freed += by_group && !held;
            }
            if (!freed) {  // the group's points all lie on other curves too
                members = 0;
                break;
            }
            noise_unit = scattered_cost(freed, scale) / static_cast<double>(freed);
            for (std::size_t c = 0; c < count; ++c) {
                if (!group[c]) continue;
                const double size = static_cast<double>(curves[c].size());
                if (!(price / size + unit[c] - noise_unit > 0.0)) {
                    group[c] = 0;
                    --members;
                    changed = true;
                }
            }
        }
        if (!members) break;
        double saved = 0.0, weighed = 0.0;
        for (std::size_t c = 0; c < count; ++c) {
            if (!group[c]) continue;
            const double size = static_cast<double>(curves[c].size());
            saved += price + size * (unit[c] - noise_unit);
            weighed += size;
        }
        if (!(saved > margin * weighed)) break;
        std::vector<std::size_t> together;
        for (std::size_t c = 0; c < count; ++c)
            if (group[c]) together.push_back(c);
        drop(together);
    }
    std::vector<std::vector<std::size_t>> kept;
    for (std::size_t c = 0; c < count; ++c)
        if (alive[c]) kept.push_back(std::move(curves[c]));
    return kept;
}

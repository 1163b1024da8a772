#include "curves/curve_thickness.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "cloud/principal_line.h"
#include "geometry/euclidean_mst.h"
#include "geometry/quantiles.h"
#include "geometry/vec3.h"
#include "host.h"
#include "kdtree/kdtree.h"
#include "parallel/blocks.h"
#include "parallel/thread_room.h"

namespace {

// Of one curve's sampled neighbourhoods (its points within reach_spacings of its spacing of a
// sample of its points): how many were measured, and the thickness of each that lies along a
// line (its principal line carries line_share of its spread at least).
struct Neighbourhoods {
    std::size_t sampled = 0;
    std::vector<double> spreads;
};

// A curve's points in a tree, with their spacing (the median edge of their Euclidean tree).
struct CurvePoints {
    double spacing = 0.0;
    std::unique_ptr<Kdtree::KdTree> tree;  // none where the spacing is not positive
};

CurvePoints curve_points(const std::vector<std::size_t>& points, const PointCloud& cloud) {
    CurvePoints out;
    out.spacing = middle_tree_edge(points, cloud);
    if (!(out.spacing > 0) || !std::isfinite(out.spacing)) return out;
    std::vector<Kdtree::KdNode> entries;
    entries.reserve(points.size());
    for (std::size_t p : points)
        entries.emplace_back(std::vector<double>{cloud[p].x, cloud[p].y, cloud[p].z});
    out.tree = std::make_unique<Kdtree::KdTree>(&entries, 2);
    return out;
}

Neighbourhoods neighbourhoods_of(const std::vector<std::size_t>& points, const CurvePoints& curve,
                                 const PointCloud& cloud, double dims,
                                 const ThicknessOptions& options, double reach_spacings) {
    Neighbourhoods out;
    if (!curve.tree) return out;
    const Kdtree::KdTree& tree = *curve.tree;
    Kdtree::QueryScratch scratch;
    const std::size_t stride = std::max<std::size_t>(1, points.size() / options.sample_size);
    std::vector<std::size_t> near, members;
    for (std::size_t i = 0; i < points.size(); i += stride) {
        const Vec3 p = position(cloud, points[i]);
        const double at[3] = {p.x, p.y, p.z};
        tree.range_positions(at, 3, reach_spacings * curve.spacing, near, scratch);
        if (near.size() < options.least_neighbours) continue;
        members.clear();
        for (std::size_t j : near) members.push_back(points[j]);
        const PrincipalLine line = principal_line(cloud, members);
        const Vec3 mean{line.mean[0], line.mean[1], line.mean[2]};
        const Vec3 axis{line.axis[0], line.axis[1], line.axis[2]};
        double along_sq = 0.0, across_sq = 0.0;
        for (std::size_t q : members) {
            const Vec3 v = position(cloud, q) - mean;
            const double along = dot(v, axis);
            along_sq += along * along;
            across_sq += std::max(0.0, dot(v, v) - along * along);
        }
        const double count = static_cast<double>(members.size());
        // points spread evenly over a length l vary along it by l^2 / 12
        const double length = std::sqrt(12.0 * along_sq / count);
        if (!(length > 0)) continue;
        ++out.sampled;
        if (!(along_sq >= options.line_share * (along_sq + across_sq))) continue;
        out.spreads.push_back(std::sqrt(across_sq / count / (dims - 1.0)) * count / length);
    }
    return out;
}

// The thickness of one curve; NaN where it cannot be told.
double thickness_of(const std::vector<std::size_t>& points, const PointCloud& cloud, double dims,
                    const ThicknessOptions& options) {
    Neighbourhoods n = neighbourhoods_of(points, curve_points(points, cloud), cloud, dims, options,
                                         options.reach_spacings);
    if (n.spreads.empty() || 2 * n.spreads.size() < n.sampled) return std::nan("");
    return middle_value(n.spreads);
}

}  // namespace

double line_share_of(const std::vector<std::size_t>& points, const PointCloud& cloud, double dims,
                     const ThicknessOptions& options, const std::vector<double>& reaches,
                     double enough) {
    const CurvePoints curve = curve_points(points, cloud);
    double share = std::nan("");
    for (double reach : reaches) {
        const Neighbourhoods n = neighbourhoods_of(points, curve, cloud, dims, options, reach);
        if (n.sampled == 0) continue;
        const double here = static_cast<double>(n.spreads.size()) / static_cast<double>(n.sampled);
        if (!(share >= here)) share = here;
        if (share >= enough) break;
    }
    return share;
}

double curve_thickness(const std::vector<std::vector<std::size_t>>& curves, const PointCloud& cloud,
                       double dims, const ThicknessOptions& options) {
    // curves apart on the threads, the largest first
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < curves.size(); ++c)
        if (curves[c].size() >= options.least_points) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return curves[a].size() > curves[b].size();
    });
    std::vector<double> thickness(curves.size(), std::nan(""));
    for_each_block(order.size(), 1, usable_threads(), [&](std::size_t begin, std::size_t end, int) {
        for (std::size_t k = begin; k < end; ++k)
            thickness[order[k]] = thickness_of(curves[order[k]], cloud, dims, options);
    });
    std::vector<std::pair<double, std::size_t>> measured;  // thickness, points
    std::size_t total = 0;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const double t = thickness[c];
        if (!std::isfinite(t)) continue;
        measured.emplace_back(t, curves[c].size());
        total += curves[c].size();
    }
    if (measured.empty()) return 0.0;
    std::sort(measured.begin(), measured.end());
    std::size_t run = 0;
    for (const auto& [t, count] : measured) {
        run += count;
        if (2 * run >= total) return t;
    }
    return measured.back().first;
}

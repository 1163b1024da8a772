#include "curves/short_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/euclidean_mst.h"
#include "geometry/tree_path.h"
#include "geometry/vec3.h"

std::vector<std::size_t> along_order(const std::vector<std::size_t>& points,
                                     const PointCloud& cloud) {
    const std::size_t n = points.size();
    if (n < 3) return points;
    const std::vector<TreeEdge> tree = euclidean_mst(points, cloud);
    const TreePath path = longest_path(n, tree);
    std::vector<char> on(n, 0);
    for (std::size_t v : path.vertices) on[v] = 1;
    std::vector<std::vector<std::size_t>> after(path.vertices.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (on[i]) continue;
        std::size_t best = 0;
        double best_d = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < path.vertices.size(); ++k) {
            const double d =
                norm(position(cloud, points[i]) - position(cloud, points[path.vertices[k]]));
            if (d < best_d) {
                best_d = d;
                best = k;
            }
        }
        after[best].push_back(i);
    }
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t k = 0; k < path.vertices.size(); ++k) {
        order.push_back(points[path.vertices[k]]);
        for (std::size_t i : after[k]) order.push_back(points[i]);
    }
    return order;
}

ShortFit fit_short(const std::vector<std::size_t>& points, const PointCloud& cloud, double floor,
                   const EndFitOptions& options) {
    ShortFit out;
    out.order = along_order(points, cloud);
    std::vector<Vec3> stretch;
    stretch.reserve(out.order.size());
    for (std::size_t p : out.order) stretch.push_back(position(cloud, p));
    out.fit = fit_end(stretch, options, true, false);
    out.length = out.fit.length;
    const std::vector<double> off = stretch_offsets(out.fit, stretch);
    double sum = 0.0;
    for (double o : off) sum += o * o;
    out.spread = std::max(std::sqrt(sum / static_cast<double>(off.size())), floor);
    return out;
}

std::vector<double> short_offsets(const ShortFit& fit, const PointCloud& cloud) {
    std::vector<Vec3> stretch;
    stretch.reserve(fit.order.size());
    for (std::size_t p : fit.order) stretch.push_back(position(cloud, p));
    return stretch_offsets(fit.fit, stretch);
}

#include "curves/description_length.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "cloud/principal_line.h"
#include "geometry/euclidean_mst.h"
#include "geometry/vec3.h"
#include "host.h"
#include "kdtree/kdtree.h"

namespace {

constexpr std::size_t nobody = static_cast<std::size_t>(-1);

const double two_pi_e = 2.0 * pi * std::exp(1.0);

}  // namespace

double neighbour_line_offset(const std::vector<std::size_t>& members, const PointCloud& cloud,
                             std::size_t neighbours_per_point, std::size_t stride) {
    std::vector<Kdtree::KdNode> entries;
    entries.reserve(members.size());
    for (std::size_t p : members)
        entries.emplace_back(std::vector<double>{cloud[p].x, cloud[p].y, cloud[p].z});
    Kdtree::KdTree tree(&entries, 2);
    const std::size_t k = std::min(neighbours_per_point, members.size() - 1);
    std::vector<std::size_t> found, neighbours;
    std::vector<double> distances;
    double sum = 0.0;
    std::size_t measured = 0;
    for (std::size_t i = 0; i < members.size(); i += std::max<std::size_t>(stride, 1)) {
        const Vec3 p = position(cloud, members[i]);
        const double at[3] = {p.x, p.y, p.z};
        tree.k_nearest_positions(at, 3, k + 1, found, distances);
        neighbours.clear();
        for (std::size_t j : found)
            if (j != i && neighbours.size() < k) neighbours.push_back(members[j]);
        const PrincipalLine line = principal_line(cloud, neighbours);
        const Vec3 v = p - Vec3{line.mean[0], line.mean[1], line.mean[2]};
        const double along = dot(v, Vec3{line.axis[0], line.axis[1], line.axis[2]});
        sum += std::max(0.0, dot(v, v) - along * along);
        ++measured;
    }
    return sum / static_cast<double>(measured);
}

double scattered_cost(std::size_t count, const DescriptionScale& scale) {
    const double c = static_cast<double>(count);
    return count ? c * (scale.log_volume - std::log(c) + scale.log_n) : 0.0;
}

DescriptionScale description_scale(const PointCloud& cloud, const DescriptionOptions& options) {
    DescriptionScale scale;
    scale.options = options;
    const std::size_t n = cloud.size();
    if (n == 0) return scale;
    Vec3 low = position(cloud, 0), high = low;
    for (std::size_t i = 1; i < n; ++i) {
        const Vec3 p = position(cloud, i);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const Vec3 extent = high - low;
    std::array<double, 3> sorted = {extent.x, extent.y, extent.z};
    std::sort(sorted.begin(), sorted.end());
    const double widest = sorted[2];
    if (!(widest > 0) || !std::isfinite(widest)) return scale;
    const double least = options.length_floor * widest;
    // points along one axis: every set of curves says the same about them
    if (!(sorted[1] > least)) return scale;
    // a cloud thinner in z than a twelfth of its longest side (2-D points given with a little
    // z, a slab no thicker than its points' spacing) is measured in two dimensions: in z the
    // noise is as narrow as any curve, and chance alignments would pass for curves there
    const double thinnest = options.thinnest_share * widest;
    const bool flat = cloud.is2d() || !(extent.z > thinnest);
    scale.informative = true;
    scale.least = least;
    scale.dims = flat ? 2.0 : 3.0;
    scale.log_volume =
        std::log(std::max(extent.x, thinnest)) + std::log(std::max(extent.y, thinnest));
    if (!flat) scale.log_volume += std::log(std::max(extent.z, thinnest));
    scale.log_n = std::log(static_cast<double>(n));
    return scale;
}

double place_cost(double length, double mean_squared_offset, const DescriptionScale& scale) {
    const double spread =
        std::max(mean_squared_offset / (scale.dims - 1.0), scale.least * scale.least);
    return std::log(std::max(length, scale.least)) +
           0.5 * (scale.dims - 1.0) * std::log(two_pi_e * spread);
}

double curve_place(const std::vector<std::size_t>& points, const std::vector<TreeEdge>& tree,
                   const PointCloud& cloud, const DescriptionScale& scale) {
    double length = 0.0;
    for (const TreeEdge& e : tree) length += e.length;
    return place_cost(length, neighbour_line_offset(points, cloud, scale.options.line_neighbours),
                      scale);
}

double curve_point_cost(std::size_t count, double place, const DescriptionScale& scale) {
    return scale.log_n - std::log(static_cast<double>(count)) + place;
}

double curve_price(const DescriptionScale& scale) {
    return scale.options.price_factor * scale.dims * scale.log_n;
}

double description_length(const std::vector<std::vector<std::size_t>>& curves,
                          const PointCloud& cloud, const DescriptionOptions& options) {
    const DescriptionScale scale = description_scale(cloud, options);
    if (!scale.informative) return 0.0;
    const std::size_t n = cloud.size();
    std::vector<std::size_t> owner(n, nobody);
    for (std::size_t c = 0; c < curves.size(); ++c)
        for (std::size_t p : curves[c])
            if (owner[p] == nobody) owner[p] = c;
    std::vector<std::vector<std::size_t>> members(curves.size());
    std::size_t noise = 0;
    for (std::size_t p = 0; p < n; ++p) {
        if (owner[p] == nobody)
            ++noise;
        else
            members[owner[p]].push_back(p);
    }
    double total = scattered_cost(noise, scale);
    for (const auto& points : members) {
        host::check_interrupt_anywhere();
        if (points.empty()) continue;
        if (points.size() < 3) {
            total += scattered_cost(points.size(), scale);
            continue;
        }
        const double place = curve_place(points, euclidean_mst(points, cloud), cloud, scale);
        total +=
            static_cast<double>(points.size()) * curve_point_cost(points.size(), place, scale) +
            curve_price(scale);
    }
    return total;
}

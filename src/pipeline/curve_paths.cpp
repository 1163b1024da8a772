// The path of a curve through its Euclidean tree, with the tree's largest and middle edges.
#include "pipeline/curve_paths.h"

#include <algorithm>
#include <cmath>

#include "geometry/euclidean_mst.h"
#include "geometry/quantiles.h"
#include "geometry/tree_path.h"

namespace {

double distance(const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

CurvePath curve_path(const std::vector<std::size_t>& points, const PointCloud& cloud,
                     bool ordered) {
    CurvePath out;
    if (points.size() < 2) {
        out.path = points;
        out.arc.assign(points.size(), 0.0);
        return out;
    }
    const std::vector<TreeEdge> tree = euclidean_mst(points, cloud);
    std::vector<double> lengths;
    lengths.reserve(tree.size());
    for (const TreeEdge& e : tree) lengths.push_back(e.length);
    out.largest_gap = *std::max_element(lengths.begin(), lengths.end());
    out.spacing = middle_value(lengths);
    if (ordered) {
        out.path = points;
    } else {
        for (std::size_t k : longest_path(points.size(), tree).vertices)
            out.path.push_back(points[k]);
    }
    out.arc.assign(out.path.size(), 0.0);
    for (std::size_t k = 1; k < out.path.size(); ++k)
        out.arc[k] = out.arc[k - 1] + distance(cloud[out.path[k - 1]], cloud[out.path[k]]);
    out.length = out.arc.back();
    return out;
}

// Four points tell the line they lie on, where its axis carries most of their spread.
#include "triplets/neighbour_line.h"

#include <cmath>
#include <cstddef>

#include "cloud/principal_line.h"

namespace {

constexpr std::size_t line_points = 4;  // the point and its three nearest neighbours
constexpr double line_share = 0.85;     // of the spread along the axis, at least
constexpr double across_cosine = 0.5;   // 60 degrees

}  // namespace

std::vector<LineDirection> neighbour_lines(const PointCloud& cloud, Kdtree::KdTree& tree) {
    std::vector<LineDirection> lines(cloud.size(), LineDirection{0, 0, 0});
    std::vector<std::size_t> near;
    std::vector<double> distances;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const Point& p = cloud[i];
        const double query[3] = {p.x, p.y, p.z};
        tree.k_nearest_positions(query, 3, line_points, near, distances);
        if (near.size() < line_points) continue;
        const PrincipalLine line = principal_line(cloud, near);
        if (line.share >= line_share) lines[i] = line.axis;
    }
    return lines;
}

bool runs_across(const Point& u, const LineDirection& l) {
    if (l[0] == 0 && l[1] == 0 && l[2] == 0) return false;
    return std::fabs(u.x * l[0] + u.y * l[1] + u.z * l[2]) < across_cosine;
}

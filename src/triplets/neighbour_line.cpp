// Four points tell the line they lie on: the principal axis of their scatter matrix, found by
// power iteration. Where the axis carries most of the spread, the iteration converges in a few
// steps; elsewhere the axis is not used.
#include "triplets/neighbour_line.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr std::size_t line_points = 4;  // the point and its three nearest neighbours
constexpr double line_share = 0.85;     // of the spread along the axis, at least
constexpr double across_cosine = 0.5;   // 60 degrees
constexpr int power_steps = 50;

LineDirection principal_axis(const double s[3][3], double& share) {
    share = 0.0;
    const double trace = s[0][0] + s[1][1] + s[2][2];
    if (!(trace > 0)) return {0, 0, 0};
    // start from the column of the largest diagonal entry, which has a part along the axis
    int c = 0;
    for (int j = 1; j < 3; ++j)
        if (s[j][j] > s[c][c]) c = j;
    double v[3] = {s[0][c], s[1][c], s[2][c]};
    for (int step = 0; step < power_steps; ++step) {
        double w[3];
        for (int r = 0; r < 3; ++r) w[r] = s[r][0] * v[0] + s[r][1] * v[1] + s[r][2] * v[2];
        const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (!(len > 0)) return {0, 0, 0};
        for (int r = 0; r < 3; ++r) v[r] = w[r] / len;
    }
    double along = 0.0;  // the Rayleigh quotient of the unit vector v
    for (int r = 0; r < 3; ++r) along += v[r] * (s[r][0] * v[0] + s[r][1] * v[1] + s[r][2] * v[2]);
    share = along / trace;
    return {v[0], v[1], v[2]};
}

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
        double mean[3] = {0, 0, 0};
        for (std::size_t q : near) {
            mean[0] += cloud[q].x;
            mean[1] += cloud[q].y;
            mean[2] += cloud[q].z;
        }
        for (double& m : mean) m /= static_cast<double>(near.size());
        double s[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        for (std::size_t q : near) {
            const double d[3] = {cloud[q].x - mean[0], cloud[q].y - mean[1], cloud[q].z - mean[2]};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) s[r][c] += d[r] * d[c];
        }
        double share;
        const LineDirection axis = principal_axis(s, share);
        if (share >= line_share) lines[i] = axis;
    }
    return lines;
}

bool runs_across(const Point& u, const LineDirection& l) {
    if (l[0] == 0 && l[1] == 0 && l[2] == 0) return false;
    return std::fabs(u.x * l[0] + u.y * l[1] + u.z * l[2]) < across_cosine;
}

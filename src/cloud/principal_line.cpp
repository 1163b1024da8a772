#include "cloud/principal_line.h"

#include <cmath>

namespace {

// Where the axis carries most of the spread, the iteration converges in a few steps.
constexpr int power_steps = 50;

}  // namespace

PrincipalLine principal_line(const PointCloud& cloud, const std::vector<std::size_t>& positions) {
    PrincipalLine line;
    double* mean = line.mean.data();
    for (std::size_t q : positions) {
        mean[0] += cloud[q].x;
        mean[1] += cloud[q].y;
        mean[2] += cloud[q].z;
    }
    for (int r = 0; r < 3; ++r) mean[r] /= static_cast<double>(positions.size());
    double s[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (std::size_t q : positions) {
        const double d[3] = {cloud[q].x - mean[0], cloud[q].y - mean[1], cloud[q].z - mean[2]};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) s[r][c] += d[r] * d[c];
    }
    const double trace = s[0][0] + s[1][1] + s[2][2];
    if (!(trace > 0)) return line;
    // start from the column of the largest diagonal entry, which has a part along the axis
    int c = 0;
    for (int j = 1; j < 3; ++j)
        if (s[j][j] > s[c][c]) c = j;
    double v[3] = {s[0][c], s[1][c], s[2][c]};
    for (int step = 0; step < power_steps; ++step) {
        double w[3];
        for (int r = 0; r < 3; ++r) w[r] = s[r][0] * v[0] + s[r][1] * v[1] + s[r][2] * v[2];
        const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (!(len > 0)) return line;
        for (int r = 0; r < 3; ++r) v[r] = w[r] / len;
    }
    double along = 0.0;  // the Rayleigh quotient of the unit vector v
    for (int r = 0; r < 3; ++r) along += v[r] * (s[r][0] * v[0] + s[r][1] * v[1] + s[r][2] * v[2]);
    line.share = along / trace;
    line.axis = {v[0], v[1], v[2]};
    return line;
}

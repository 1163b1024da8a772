// The kd-tree of lines: each node's sphere and cone from its own lines, then the median split.
#include "hclust/triplet_stage/line_tree.h"

#include <limits>
#include <numeric>

#include "parallel/thread_room.h"
#include "parallel/threads.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

}  // namespace

LineTree::LineTree(const std::vector<TripletLine>& lines, double axis_weight, std::size_t leaf_size)
    : leaf_(std::max<std::size_t>(leaf_size, 1)), axis_weight_(axis_weight) {
    const auto n = static_cast<std::int32_t>(lines.size());
    std::vector<std::int32_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    nodes_.resize(count(lines.size()));
#ifdef _OPENMP
    if (usable_threads() > 1 && lines.size() >= 65536) {
#pragma omp parallel num_threads(usable_threads())
#pragma omp single
        build(lines, order, 0, 0, n);
    } else {
        build(lines, order, 0, 0, n);
    }
#else
    build(lines, order, 0, 0, n);
#endif
    vertex_ = std::move(order);
    line_.resize(lines.size());
    for (std::size_t p = 0; p < lines.size(); ++p)
        line_[p] = lines[static_cast<std::size_t>(vertex_[p])];
}

std::size_t LineTree::count(std::size_t len) {
    if (len <= leaf_) return 1;
    const auto found = counts_.find(len);
    if (found != counts_.end()) return found->second;
    const std::size_t c = 1 + count(len / 2) + count(len - len / 2);
    counts_[len] = c;
    return c;
}

// read-only once the constructor has sized the nodes, so safe from the building threads
std::size_t LineTree::counted(std::size_t len) const {
    return len <= leaf_ ? 1 : counts_.find(len)->second;
}

void LineTree::build(const std::vector<TripletLine>& lines, std::vector<std::int32_t>& order,
                     std::int32_t at, std::int32_t begin, std::int32_t end) {
    LineNode& node = nodes_[static_cast<std::size_t>(at)];
    double clo[3] = {inf, inf, inf}, chi[3] = {-inf, -inf, -inf};
    double tlo[6] = {inf, inf, inf, inf, inf, inf}, thi[6] = {-inf, -inf, -inf, -inf, -inf, -inf};
    // the mean axis, each axis turned towards the first
    const TripletLine& l0 = lines[static_cast<std::size_t>(order[static_cast<std::size_t>(begin)])];
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (std::int32_t p = begin; p < end; ++p) {
        const TripletLine& l = lines[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])];
        const double c[3] = {l.cx, l.cy, l.cz};
        double t[6];
        axis_outer(l, t);
        for (int k = 0; k < 3; ++k) {
            clo[k] = std::min(clo[k], c[k]);
            chi[k] = std::max(chi[k], c[k]);
        }
        for (int k = 0; k < 6; ++k) {
            tlo[k] = std::min(tlo[k], t[k]);
            thi[k] = std::max(thi[k], t[k]);
        }
        const double sign = l.ux * l0.ux + l.uy * l0.uy + l.uz * l0.uz < 0.0 ? -1.0 : 1.0;
        sx += sign * l.ux;
        sy += sign * l.uy;
        sz += sign * l.uz;
    }
    const double norm = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (norm > 0.0) {
        node.ax = sx / norm;
        node.ay = sy / norm;
        node.az = sz / norm;
    } else {
        node.ax = l0.ux;
        node.ay = l0.uy;
        node.az = l0.uz;
    }
    // the widest angle between an axis and the mean's line, a little wider for the rounding
    double widest_angle = 0.0;
    for (std::int32_t p = begin; p < end; ++p) {
        const TripletLine& l = lines[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])];
        const double c = std::fabs(l.ux * node.ax + l.uy * node.ay + l.uz * node.az);
        widest_angle = std::max(widest_angle, std::acos(std::min(1.0, c)));
    }
    const double b = std::min(widest_angle * (1.0 + 0x1p-30) + 0x1p-30, 0x1.921fb54442d18p0);
    node.cos_b = b >= 0x1.921fb54442d18p0 ? 0.0 : std::cos(b);
    node.sin_b = b >= 0x1.921fb54442d18p0 ? 1.0 : std::sin(b);
    node.mx = 0.5 * clo[0] + 0.5 * chi[0];
    node.my = 0.5 * clo[1] + 0.5 * chi[1];
    node.mz = 0.5 * clo[2] + 0.5 * chi[2];
    double r2 = 0.0;
    for (std::int32_t p = begin; p < end; ++p) {
        const TripletLine& l = lines[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])];
        const double dx = l.cx - node.mx, dy = l.cy - node.my, dz = l.cz - node.mz;
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    // the rounding of the radius, relative like every other error here
    node.rho = std::sqrt(r2) * (1.0 + 0x1p-40);
    node.begin = begin;
    node.end = end;
    const auto len = static_cast<std::size_t>(end - begin);
    if (len <= leaf_) {
        node.left = node.right = -1;
        return;
    }
    // the widest spread, a spread of u u^T weighed as a length
    int dim = 0;
    double widest = -1.0;
    for (int k = 0; k < 3; ++k) {
        if (chi[k] - clo[k] > widest) {
            widest = chi[k] - clo[k];
            dim = k;
        }
    }
    for (int k = 0; k < 6; ++k) {
        const double spread = axis_weight_ * (thi[k] - tlo[k]);
        if (spread > widest) {
            widest = spread;
            dim = 3 + k;
        }
    }
    auto key = [&](std::int32_t i) {
        const TripletLine& l = lines[static_cast<std::size_t>(i)];
        if (dim < 3) return dim == 0 ? l.cx : dim == 1 ? l.cy : l.cz;
        double t[6];
        axis_outer(l, t);
        return t[dim - 3];
    };
    const std::int32_t mid = begin + static_cast<std::int32_t>(len / 2);
    std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                     [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
    const auto left = at + 1;
    const auto right = at + 1 + static_cast<std::int32_t>(counted(len / 2));
    node.left = left;
    node.right = right;
#ifdef _OPENMP
    if (len >= 65536 && team_size() > 1) {
#pragma omp task default(shared)
        build(lines, order, left, begin, mid);
        build(lines, order, right, mid, end);
#pragma omp taskwait
        return;
    }
#endif
    build(lines, order, left, begin, mid);
    build(lines, order, right, mid, end);
}

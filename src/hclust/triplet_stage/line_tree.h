// A kd-tree over triplet lines (centre and axis) with, per subtree, a sphere of its centres and
// a cone of its axes; and a rigorous lower bound of the triplet metric between a line and every
// line of a subtree. The tree splits at the median of the widest spread of the centres, or of
// the axes' outer products u u^T (the same for u and -u) where those spread wider once weighed
// as a length.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "triplets/metric.h"

inline void axis_outer(const TripletLine& l, double* t) {
    t[0] = l.ux * l.ux;
    t[1] = l.uy * l.uy;
    t[2] = l.uz * l.uz;
    t[3] = l.ux * l.uy;
    t[4] = l.ux * l.uz;
    t[5] = l.uy * l.uz;
}

struct LineNode {
    double mx, my, mz, rho;    // a sphere holding every centre below
    double ax, ay, az;         // a unit axis: every axis below lies within the angle b of its line
    double cos_b, sin_b;       // b <= pi / 2
    std::int32_t begin, end;   // positions in tree order
    std::int32_t left, right;  // children, -1 for a leaf
};

// The query's side of the bound.
struct LineQuery {
    double cx, cy, cz, ux, uy, uz;
};

inline LineQuery query_of(const TripletLine& l) {
    return LineQuery{l.cx, l.cy, l.cz, l.ux, l.uy, l.uz};
}

// A lower bound of the metric between the query and every line below the node, capped at 1e8
// (perpendicular axes give exactly that, whatever their centres). With v the query's centre
// less the sphere's: the query's line passes the sphere at no less than its distance from the
// sphere's centre less the radius; a line below passes the query's centre at no less than
// |v| sin(phi - b) - rho, phi the angle between v and the node's axis; and the axes meet at no
// less than psi - b, psi the angle between the query's axis and the node's. The margins (2^-30
// of the lengths, 2^-16 of the tangent) exceed the rounding of this bound and of the metric
// many times over. Once the first part alone exceeds `enough` the rest is not worked out.
inline double subtree_bound(const LineQuery& q, const LineNode& n, double scale,
                            double enough = 0.0) {
    const double vx = q.cx - n.mx, vy = q.cy - n.my, vz = q.cz - n.mz;
    const double vv = vx * vx + vy * vy + vz * vz;
    const double length = std::sqrt(vv);
    const double margin = n.rho + 0x1p-30 * (length + n.rho);
    const double vu = vx * q.ux + vy * q.uy + vz * q.uz;
    const double off = vv - vu * vu - 0x1p-40 * vv;
    double perpendicular = (off > 0.0 ? std::sqrt(off) : 0.0) - margin;
    const double first = perpendicular > 0.0 ? perpendicular / scale * (1.0 - 0x1p-40) : 0.0;
    if (first > enough) return first < 1e8 ? first : 1e8;
    // sin(phi - b) |v| = |v| sin phi cos b - |v| cos phi sin b
    const double va = std::fabs(vx * n.ax + vy * n.ay + vz * n.az);
    const double across = vv - va * va - 0x1p-40 * vv;
    const double seen = (across > 0.0 ? std::sqrt(across) : 0.0) * n.cos_b - va * n.sin_b - margin;
    perpendicular = std::max(perpendicular, seen);
    double angle = 0.0;
    const double cos_psi = std::min(1.0, std::fabs(q.ux * n.ax + q.uy * n.ay + q.uz * n.az));
    const double sin_psi = std::sqrt(std::max(0.0, (1.0 - cos_psi) * (1.0 + cos_psi)));
    // tan(psi - b), its sine made smaller and its cosine larger by the margin
    const double sine = sin_psi * n.cos_b - cos_psi * n.sin_b - 0x1p-30;
    if (sine > 0.0) {
        const double cosine = cos_psi * n.cos_b + sin_psi * n.sin_b + 0x1p-30;
        angle = sine / cosine * (1.0 - 0x1p-16) - 0x1p-42;
        if (angle < 0.0) angle = 0.0;
    }
    const double p = perpendicular > 0.0 ? perpendicular / scale * (1.0 - 0x1p-40) : 0.0;
    const double bound = (angle + p) * (1.0 - 0x1p-40);
    return bound < 1e8 ? bound : 1e8;
}

class LineTree {
  public:
    // axis_weight: a spread of u u^T counts as this length when the tree chooses where to
    // split; at most leaf_size lines in a leaf. lines must not be empty; subtrees are built
    // side by side by the OpenMP threads once they are large.
    LineTree(const std::vector<TripletLine>& lines, double axis_weight, std::size_t leaf_size);

    const std::vector<LineNode>& nodes() const { return nodes_; }
    // tree position -> input index, and the lines in tree order
    const std::vector<std::int32_t>& vertex() const { return vertex_; }
    const std::vector<TripletLine>& line() const { return line_; }

  private:
    std::size_t count(std::size_t len);
    std::size_t counted(std::size_t len) const;
    void build(const std::vector<TripletLine>& lines, std::vector<std::int32_t>& order,
               std::int32_t at, std::int32_t begin, std::int32_t end);

    std::size_t leaf_;
    double axis_weight_;
    std::map<std::size_t, std::size_t> counts_;
    std::vector<LineNode> nodes_;
    std::vector<std::int32_t> vertex_;
    std::vector<TripletLine> line_;
};

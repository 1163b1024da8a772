// A kd-tree over triplet lines (centre and axis) with, per subtree, a sphere of its centres and
// a box of its axes' outer products u u^T; and a rigorous lower bound of the triplet metric
// between a line and every line of a subtree. The outer product is linear in what the bound
// needs and the same for u and -u, so splitting on it groups nearly parallel lines.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "triplets/metric.h"

struct LineNode {
    double mx, my, mz, rho;  // a sphere holding every centre below
    double lo[6], hi[6];     // a box holding every axis's u u^T: xx yy zz xy xz yz
    std::int32_t begin, end; // positions in tree order
    std::int32_t left, right;  // children, -1 for a leaf
};

inline void axis_outer(const TripletLine& l, double* t) {
    t[0] = l.ux * l.ux;
    t[1] = l.uy * l.uy;
    t[2] = l.uz * l.uz;
    t[3] = l.ux * l.uy;
    t[4] = l.ux * l.uz;
    t[5] = l.uy * l.uz;
}

// The query's side of the bound, worked out once per query.
struct LineQuery {
    double cx, cy, cz, ux, uy, uz;
    double cu[6];  // (u . a)² = sum cu[k] (a a^T)[k]
};

inline LineQuery query_of(const TripletLine& l) {
    return LineQuery{l.cx,
                 l.cy,
                 l.cz,
                 l.ux,
                 l.uy,
                 l.uz,
                 {l.ux * l.ux, l.uy * l.uy, l.uz * l.uz, 2 * l.ux * l.uy, 2 * l.ux * l.uz,
                  2 * l.uy * l.uz}};
}

// A lower bound of the metric between the query and every line below the node, capped at 1e8
// (perpendicular axes give exactly that, whatever their centres). With v the query's centre
// less the sphere's: the query's line passes the sphere at no less than its distance from the
// sphere's centre less the radius; a line below passes the query's centre at no less than
// |v x u| - rho, where (v . u)² = v^T (u u^T) v is at most its largest over the box; the angle's
// cosine squared is at most the largest of (u_q . u)² over the box. The margins (2^-40 and
// 2^-16 relative) exceed the rounding of both this bound and the metric many times over. Once
// the first part alone exceeds `enough` the rest is not worked out.
inline double subtree_bound(const LineQuery& q, const LineNode& n, double scale,
                            double enough = 0.0) {
    const double vx = q.cx - n.mx, vy = q.cy - n.my, vz = q.cz - n.mz;
    const double vv = vx * vx + vy * vy + vz * vz;
    const double vu = vx * q.ux + vy * q.uy + vz * q.uz;
    const double length = std::sqrt(vv);
    const double margin = n.rho + 0x1p-40 * (length + n.rho);
    auto part = [&](double square) {
        square -= 0x1p-40 * vv;
        const double p = (square > 0.0 ? std::sqrt(square) : 0.0) - margin;
        return p > 0.0 ? p / scale * (1.0 - 0x1p-40) : 0.0;
    };
    const double first = part(vv - vu * vu) * (1.0 - 0x1p-40);
    if (first > enough) return first < 1e8 ? first : 1e8;
    const double cv[6] = {vx * vx, vy * vy, vz * vz, 2 * vx * vy, 2 * vx * vz, 2 * vy * vz};
    double along = 0.0;   // the largest (v . u)² below
    double cosine = 0.0;  // the largest (u_q . u)² below
    for (int k = 0; k < 6; ++k) {
        along += std::max(cv[k] * n.lo[k], cv[k] * n.hi[k]);
        cosine += std::max(q.cu[k] * n.lo[k], q.cu[k] * n.hi[k]);
    }
    const double perpendicular = std::max(part(vv - vu * vu), part(vv - along));
    double angle = 0.0;
    const double c2 = cosine + 0x1p-40;
    if (c2 < 1.0) {
        const double a = std::sqrt(c2) + 0x1p-49;
        if (a < 1.0) angle = std::sqrt((1.0 - a) * (1.0 + a)) / a * (1.0 - 0x1p-16) - 0x1p-42;
        if (angle < 0.0) angle = 0.0;
    }
    const double bound = (angle + perpendicular) * (1.0 - 0x1p-40);
    return bound < 1e8 ? bound : 1e8;
}

class LineTree {
  public:
    // axis_weight: a spread of u u^T counts as this length when the tree chooses where to
    // split; at most leaf_size lines in a leaf. lines must not be empty.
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

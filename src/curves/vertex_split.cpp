#include "curves/vertex_split.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "curves/path_end.h"
#include "geometry/vec3.h"
#include "host.h"

namespace {

constexpr std::size_t none = no_vertex;

// The path vertex of piece id where the most other pieces end nearby, and how many do.
std::pair<std::size_t, std::size_t> busiest_vertex(std::size_t id, const CoverPiece& piece,
                                                   PieceEnds& ends, const PointCloud& cloud,
                                                   const CoverOptions& options) {
    const VertexOptions& vertices = options.vertices;
    const auto& path = piece.path;
    const double spacing = piece.spacing;
    const std::vector<double> arc = path_arc(path, cloud);
    std::pair<std::size_t, std::size_t> best{none, 0};
    for (std::size_t k = 1; k + 1 < path.size(); ++k) {
        if (arc[k] < vertices.end_margin * spacing ||
            arc.back() - arc[k] < vertices.end_margin * spacing)
            continue;
        const std::size_t met = pieces_ending_near(
            position(cloud, path[k]), path_direction(path, k, cloud, options.path_end),
            vertices.reach_spacings * spacing, id, ends, vertices);
        if (met > best.second) best = {k, met};
    }
    return best;
}

// The side of the split, at path vertex `at`, that point q falls on: the side of its nearest
// path vertex. Most points lie near the path, so a small search usually finds it.
bool before_split(std::size_t q, const CoverPiece& piece, std::size_t at,
                  const std::vector<std::size_t>& place, const PointCloud& cloud,
                  CloudIndex& index) {
    const Vec3 p = position(cloud, q);
    std::size_t nearest = nearest_path_vertex(p, 3 * piece.spacing, cloud, index,
                                              [&](std::size_t v) { return place[v]; });
    if (nearest == no_vertex) {
        double nearest_d = 0.0;
        for (std::size_t k = 0; k < piece.path.size(); ++k) {
            const double d = norm(position(cloud, piece.path[k]) - p);
            if (nearest == no_vertex || d < nearest_d) {
                nearest = k;
                nearest_d = d;
            }
        }
    }
    return nearest <= at;
}

}  // namespace

PieceEnds::PieceEnds(const std::vector<CoverPiece>& pieces, const PointCloud& cloud,
                     const PathEndOptions& options) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& path = pieces[i].path;
        if (path.size() < 2) continue;
        ends_.push_back({path.front(), i, path_direction(path, 0, cloud, options)});
        ends_.push_back({path.back(), i, path_direction(path, path.size() - 1, cloud, options)});
    }
    if (ends_.empty()) return;
    entries_.reserve(ends_.size());
    for (const PieceEnd& e : ends_) entries_.emplace_back(cloud[e.point].as_vector());
    tree_ = std::make_unique<Kdtree::KdTree>(&entries_, 2);
}

const std::vector<std::size_t>& PieceEnds::within(Vec3 v, double r) {
    found_.clear();
    if (!tree_) return found_;
    const double at[3] = {v.x, v.y, v.z};
    tree_->range_positions(at, 3, r, found_);
    return found_;
}

std::size_t pieces_ending_near(Vec3 v, Vec3 way, double r, std::size_t self, PieceEnds& ends,
                               const VertexOptions& options) {
    const double cos_beside = std::cos(options.beside_degrees * pi / 180.0);
    std::vector<std::size_t> met;
    for (std::size_t k : ends.within(v, r)) {
        const PieceEnd& e = ends.ends()[k];
        if (e.piece == self || std::abs(dot(e.direction, way)) > cos_beside) continue;
        if (std::find(met.begin(), met.end(), e.piece) == met.end()) met.push_back(e.piece);
    }
    return met.size();
}

void split_at_vertices(std::vector<CoverPiece>& pieces, const PointCloud& cloud, CloudIndex& index,
                       const CoverOptions& options) {
    PieceEnds ends(pieces, cloud, options.path_end);
    std::vector<std::size_t> place(cloud.size(), none);  // of a point on the split path
    const std::size_t count = pieces.size();
    for (std::size_t i = 0; i < count; ++i) {
        host::check_interrupt_anywhere();
        if (pieces[i].path.size() < 3 || !(pieces[i].spacing > 0)) continue;
        const auto vertex = busiest_vertex(i, pieces[i], ends, cloud, options);
        if (vertex.second < options.vertices.end_count) continue;
        const std::size_t at = vertex.first;
        CoverPiece piece = std::move(pieces[i]);
        for (std::size_t k = 0; k < piece.path.size(); ++k) place[piece.path[k]] = k;
        CoverPiece before, after;
        before.curve_like = after.curve_like = piece.curve_like;
        before.spacing = after.spacing = piece.spacing;
        before.path.assign(piece.path.begin(), piece.path.begin() + at + 1);
        after.path.assign(piece.path.begin() + at + 1, piece.path.end());
        for (std::size_t q : piece.points)
            (before_split(q, piece, at, place, cloud, index) ? before : after).points.push_back(q);
        for (std::size_t v : piece.path) place[v] = none;
        // points stay ascending: they were taken in order
        std::vector<CoverPiece> sides;
        for (CoverPiece* side : {&before, &after})
            if (side->points.size() >= options.m + 2) sides.push_back(std::move(*side));
        pieces[i].points.clear();  // a piece too small on both sides is dropped below
        if (sides.empty()) continue;
        pieces[i] = std::move(sides[0]);
        if (sides.size() > 1) pieces.push_back(std::move(sides[1]));
    }
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [](const CoverPiece& p) { return p.points.empty(); }),
                 pieces.end());
}

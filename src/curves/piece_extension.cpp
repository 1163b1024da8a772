// Following a piece past its ends. The continuation is predicted from the path's last two
// chords (direction and turn), so a walk goes on along a circle or a helix as well as along a
// line. Only free points are taken: a point another piece holds belongs to that curve, and a
// walk that reaches the end of a piece going its way stops there (joining decides about those).
// How far off the continuation a point may lie follows the path's own scatter, so a sparse
// curve does not gather the noise around it.
//
// Points drawn at random along a curve leave gaps of several spacings now and then, and a
// stretch between two such gaps may hold too few triplets to be any piece's. Where a path's
// own steps show that sampling (its longest tenth at least two spacings), a walk that finds
// nothing ahead looks further, as far as four of those steps, for a point in the open: none
// of any piece's points near it, so the walk does not hop beside its own piece or onto a
// neighbouring curve.
//
// This walk and the track following (piece_tracking.cpp) both grow a path at its end one point
// at a time, but they are not one growing routine over two region models, as CGAL's region
// growing is (a neighbour query, then every neighbour that passes is_part_of_region joins the
// region, which update refits now and then): what differs between them is the whole step, not
// an accept test and an update. Here one point is taken a step, the nearest ahead among those
// within a fixed tube around the continuation; a point another piece holds is a third outcome,
// passed over or, near that piece's end and running the same way, the end of the walk (joining
// decides there); and the search itself follows the path's own steps (a farther one into the
// open past the gaps of random sampling). The tracker ranks the points ahead by a cost against
// a line, arc or helix fitted to the end, looks farther only where a far point could still
// win, and stops at its own other end and at vertices. A loop shared by both would be the few
// lines of fit, choose, take, with every decision behind a hook; each reads better whole.
#include "curves/piece_extension.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>

#include "curves/path_end.h"
#include "geometry/quantiles.h"
#include "geometry/vec3.h"
#include "host.h"

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// Which piece holds each cloud position, and where on its path (none for points off it).
struct PathOwner {
    std::size_t piece = none;
    std::size_t at = none;
};

// How far a path's vertices typically lie off the chord between their second neighbours: the
// jitter across the curve, plus a little of its turn.
double path_scatter(const std::vector<Vec3>& pos) {
    std::vector<double> off;
    for (std::size_t k = 2; k + 2 < pos.size(); ++k)
        off.push_back(segment_distance(pos[k], pos[k - 2], pos[k + 2]));
    if (off.empty()) return std::numeric_limits<double>::infinity();
    return middle_value(off);
}

// How far ahead of a path's end a walk looks where nothing lies within reach: past the gaps
// that points drawn at random along the curve leave, told by the path's longest tenth of steps
// (arc, the cumulative lengths along the path).
double gap_reach(const std::vector<double>& arc, double spacing, double reach,
                 const ExtensionOptions& options) {
    if (arc.size() < 11) return reach;
    std::vector<double> steps(arc.size() - 1);
    for (std::size_t k = 1; k < arc.size(); ++k) steps[k - 1] = arc[k] - arc[k - 1];
    const auto tenth = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 9 / 10);
    std::nth_element(steps.begin(), tenth, steps.end());
    if (!(*tenth >= options.random_steps * spacing)) return reach;
    return std::min(options.gap_cap * spacing, std::max(reach, options.gap_steps * *tenth));
}

// Walks on from the back of the line (cloud positions along the path), appending the points
// it takes to line and taken. mine marks the points the piece holds or took.
void walk(std::vector<std::size_t>& line, std::size_t self, double spacing, const PointCloud& cloud,
          CloudIndex& index, const std::vector<PathOwner>& owner,
          const std::vector<CoverPiece>& pieces, std::vector<char>& mine,
          std::vector<std::size_t>& taken, const CoverOptions& cover) {
    const ExtensionOptions& options = cover.extension;
    std::vector<Vec3> pos(line.size());
    std::vector<double> arc(line.size(), 0.0);
    for (std::size_t k = 0; k < line.size(); ++k) {
        pos[k] = position(cloud, line[k]);
        if (k > 0) arc[k] = arc[k - 1] + norm(pos[k] - pos[k - 1]);
    }
    const double reach = options.step_reach * spacing;
    const double far_reach = gap_reach(arc, spacing, reach, options);
    const double lateral_limit = std::min(
        options.lateral_cap * spacing,
        std::max(options.scatter_factor * path_scatter(pos), options.lateral_floor * spacing));
    const double cos_same = std::cos(options.same_way_degrees * pi / 180.0);
    std::vector<std::pair<double, std::size_t>> candidates;  // (distance ahead, position)
    for (;;) {
        PathEnd end;
        if (!path_end(pos, arc, spacing, true, cover.path_end, end)) return;
        const double chord = end.chord;
        const Vec3 p0 = end.p0;
        const Vec3 u0 = unit(p0 - end.p1);
        Vec3 turn{0, 0, 0};  // change of direction per length
        if (end.turns) turn = (1.0 / chord) * (u0 - unit(end.p1 - end.p2));
        // the chord's direction is the tangent half a chord back
        const Vec3 tangent = unit(u0 + (chord / 2) * turn);
        const Vec3 bend = turn - dot(turn, tangent) * tangent;
        // a point ahead near the continuation, within r of the end but beyond `beyond`
        auto gather = [&](double r, double beyond) {
            for (std::size_t q : index.within(p0.x, p0.y, p0.z, r)) {
                if (mine[q]) continue;
                const Vec3 rel = position(cloud, q) - p0;
                const double ahead = dot(rel, tangent);
                if (!(ahead > 0) || !(norm(rel) > beyond)) continue;
                const Vec3 predicted = ahead * tangent + (ahead * ahead / 2) * bend;
                if (norm(rel - predicted) > lateral_limit) continue;
                candidates.push_back({ahead, q});
            }
        };
        candidates.clear();
        gather(reach, -1.0);
        if (candidates.empty() && far_reach > reach) {
            gather(far_reach, reach);
            const auto held_near = [&](std::size_t q) {
                const Vec3 at = position(cloud, q);
                const auto& near = index.within(at.x, at.y, at.z, reach);
                return std::any_of(near.begin(), near.end(), [&](std::size_t v) {
                    return mine[v] || owner[v].piece != none;
                });
            };
            candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                            [&](const auto& c) { return held_near(c.second); }),
                             candidates.end());
        }
        std::sort(candidates.begin(), candidates.end());
        std::size_t next = none;
        for (const auto& candidate : candidates) {
            const std::size_t q = candidate.second;
            const PathOwner& o = owner[q];
            if (o.piece == none || o.piece == self) {
                next = q;
                break;
            }
            // another piece's point is skipped, unless it is near that piece's end and the
            // piece runs the walk's way: the two may be one curve, which joining decides
            const CoverPiece& other = pieces[o.piece];
            const std::size_t at =
                o.at != none
                    ? o.at
                    : nearest_path_vertex(position(cloud, q), options.owner_search * spacing, cloud,
                                          index, [&](std::size_t v) {
                                              return owner[v].piece == o.piece ? owner[v].at : none;
                                          });
            if (at == none) continue;
            if (std::abs(dot(path_direction(other.path, at, cloud, cover.path_end), tangent)) >=
                    cos_same &&
                std::min(at, other.path.size() - 1 - at) < options.end_vertices)
                return;
        }
        if (next == none) return;
        mine[next] = 1;
        taken.push_back(next);
        line.push_back(next);
        pos.push_back(position(cloud, next));
        arc.push_back(arc.back() + norm(pos.back() - pos[pos.size() - 2]));
    }
}

}  // namespace

void extend_pieces(std::vector<CoverPiece>& pieces, const PointCloud& cloud, CloudIndex& index,
                   const CoverOptions& options) {
    std::vector<PathOwner> owner(cloud.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (std::size_t p : pieces[i].points) owner[p] = {i, none};
        for (std::size_t k = 0; k < pieces[i].path.size(); ++k) owner[pieces[i].path[k]] = {i, k};
    }
    std::vector<char> mine(cloud.size(), 0);
    std::vector<std::vector<std::size_t>> paths(pieces.size()), added(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        host::check_interrupt_anywhere();
        const CoverPiece& piece = pieces[i];
        if (piece.path.size() < 3 || !(piece.spacing > 0)) continue;
        for (std::size_t p : piece.points) mine[p] = 1;
        std::vector<std::size_t> line = piece.path;
        for (int side = 0; side < 2; ++side) {
            walk(line, i, piece.spacing, cloud, index, owner, pieces, mine, added[i], options);
            std::reverse(line.begin(), line.end());
        }
        paths[i] = std::move(line);
        for (std::size_t p : piece.points) mine[p] = 0;
        for (std::size_t p : added[i]) mine[p] = 0;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (added[i].empty()) continue;
        CoverPiece& piece = pieces[i];
        piece.path = std::move(paths[i]);
        std::vector<std::size_t>& taken = added[i];
        std::sort(taken.begin(), taken.end());
        std::vector<std::size_t> points;
        std::set_union(piece.points.begin(), piece.points.end(), taken.begin(), taken.end(),
                       std::back_inserter(points));
        piece.points = std::move(points);
    }
}

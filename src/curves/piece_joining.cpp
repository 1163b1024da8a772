// Pieces of one curve meet end to end: the cut broke the curve where its triplets turned
// fastest, or where another curve took the points of a stretch. Two ends are joined when they
// are near, the second continues the first's direction (allowing for the turn the curves
// already have there), the stretch between them is not empty, no two other ends lie on that
// stretch (where tracks leave a common vertex, many ends meet) unless the two closely continue
// each other's line and those ends run along it (fragments of neighbouring parallel curves),
// and the union still looks like one curve. Pairs are taken straightest first. Where the union
// splits at the gap between the two ends, the points there that no piece holds (the cut left
// them in a cluster that was no curve) go into it, if they leave no long gap along the stretch.
//
// Where another curve runs through the stretch between two ends, that curve took the points
// there: a curve that crosses or touches another at a shallow angle is broken over a longer
// stretch, and its ends, measured on noisy short pieces, say less about how it turns. Such a
// pair may lie further off each end's line and bend more, and the points along the stretch
// go into the union judged, as they are the joined curve's own points too: those within a
// band of it, or where the other curve runs close beside it and with its points there the
// union is no curve, those right on it.
//
// A closed curve that another touches (a circle and its tangent) can lose a whole arc to it,
// and its piece then ends twice beside the other curve, turned back towards itself. A long
// piece is closed on itself when its two ends head towards each other and another piece runs
// through the gap; the stretch between them then follows the circle through the two ends and
// the middle of the piece.
#include "curves/piece_joining.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <queue>
#include <utility>

#include "curves/path_end.h"
#include "curves/piece_judgement.h"
#include "curves/spaced_ends.h"
#include "geometry/cloud_index.h"
#include "geometry/vec3.h"
#include "host.h"

namespace {

constexpr std::size_t nobody = static_cast<std::size_t>(-1);

struct End {
    std::size_t piece;
    Vec3 p;
    Vec3 out;          // unit direction leaving the piece, over the last chord
    double chord;      // that chord's length along the path
    double curvature;  // turn per length between the last two chords
    double length;     // of the piece's path
    Vec3 middle;       // the path's vertex halfway along it
};

// The two ends of a piece's path, the directions in which they leave it and how fast the path
// turns there; none for pieces too short to tell a direction.
void add_ends(const CoverPiece& piece, std::size_t id, const PointCloud& cloud,
              const PathEndOptions& options, std::vector<End>& ends) {
    const auto& path = piece.path;
    if (path.size() < 3 || !(piece.spacing > 0)) return;
    std::vector<Vec3> line(path.size());
    for (std::size_t k = 0; k < path.size(); ++k) line[k] = position(cloud, path[k]);
    std::vector<double> arc(path.size(), 0.0);
    for (std::size_t k = 1; k < path.size(); ++k) arc[k] = arc[k - 1] + norm(line[k] - line[k - 1]);
    const Vec3 middle =
        line[std::lower_bound(arc.begin(), arc.end(), arc.back() / 2) - arc.begin()];
    for (bool at_back : {false, true}) {
        PathEnd end;
        if (!path_end(line, arc, piece.spacing, at_back, options, end)) return;
        const Vec3 out = unit(end.p0 - end.p1);
        const double curvature = end.turns ? angle(unit(end.p1 - end.p2), out) / end.chord : 0.0;
        ends.push_back({id, end.p0, out, end.chord, curvature, arc.back(), middle});
    }
}

// The gap between the two ends a and b of a piece that closes on itself: the arc from a to b
// of the circle through its two ends and its middle (the arc the piece does not run along),
// sampled about every step. None where the three lie nearly in a line or the arc is longer
// than the piece.
std::vector<Vec3> closing_arc(const End& a, const End& b, double step) {
    const Vec3 m = a.middle;
    const Vec3 u = m - a.p, v = b.p - a.p;
    const Vec3 w = cross(u, v);
    const double w2 = dot(w, w);
    if (!(w2 > 1e-6 * dot(u, u) * dot(v, v))) return {};
    const Vec3 centre = a.p + (0.5 / w2) * cross(dot(u, u) * v - dot(v, v) * u, w);
    const double radius = norm(a.p - centre);
    const Vec3 e1 = (1.0 / radius) * (a.p - centre);
    const Vec3 e2 = unit(cross(w, e1));
    auto phase = [&](Vec3 p) { return std::atan2(dot(p - centre, e2), dot(p - centre, e1)); };
    // from a one way round to b, the other way round from the middle
    double to = phase(b.p);
    const double mid = phase(m);
    if (to > 0 && mid > 0 && mid < to) to -= 2 * pi;
    if (to < 0 && mid < 0 && mid > to) to += 2 * pi;
    if (!(std::fabs(to) * radius <= a.length)) return {};
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(to) * radius / step)));
    std::vector<Vec3> line;
    for (int k = 0; k <= steps; ++k) {
        const double phi = to * k / steps;
        line.push_back(centre + (radius * std::cos(phi)) * e1 + (radius * std::sin(phi)) * e2);
    }
    return line;
}

// The stretch between end a and end b: the segment, or the arc that closes their piece.
std::vector<Vec3> stretch(const End& a, const End& b, bool loop, double step) {
    return loop ? closing_arc(a, b, step) : std::vector<Vec3>{a.p, b.p};
}

// Places about every step along a stretch, its two ends included.
std::vector<Vec3> stretch_samples(const std::vector<Vec3>& line, double step) {
    std::vector<Vec3> out;
    for (std::size_t s = 0; s + 1 < line.size(); ++s) {
        const Vec3 a = line[s];
        const Vec3 link = line[s + 1] - a;
        const int steps = std::max(1, static_cast<int>(std::ceil(norm(link) / step)));
        for (int k = 0; k < steps; ++k) out.push_back(a + (static_cast<double>(k) / steps) * link);
    }
    if (!line.empty()) out.push_back(line.back());
    return out;
}

// Whether a stretch is occupied: every step of about one spacing along it has a point of the
// cloud (of any curve) near it. A true gap is empty.
bool occupied(CloudIndex& index, const std::vector<Vec3>& line, double step, double within) {
    if (line.size() == 2 && !(norm(line[1] - line[0]) > 2 * within)) return true;
    const std::vector<Vec3> at = stretch_samples(line, step);
    for (std::size_t i = 1; i + 1 < at.size(); ++i)
        if (index.within(at[i].x, at[i].y, at[i].z, within).empty()) return false;
    return true;
}

// The cloud points within `within` of a stretch, sampled every step along it.
std::vector<std::size_t> points_along(CloudIndex& index, const std::vector<Vec3>& line, double step,
                                      double within) {
    std::vector<std::size_t> out;
    for (const Vec3& at : stretch_samples(line, step)) {
        const auto& near = index.within(at.x, at.y, at.z, within);
        out.insert(out.end(), near.begin(), near.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The points no piece holds (holder) near a straight stretch, if they fill it (joining.fill_band,
// joining.fill_gap); none otherwise.
std::vector<std::size_t> filling(CloudIndex& index, const PointCloud& cloud,
                                 const std::vector<Vec3>& line, double spacing,
                                 const std::vector<std::size_t>& holder,
                                 const JoiningOptions& joining) {
    const Vec3 a = line.front();
    const Vec3 link = line.back() - a;
    const double length2 = dot(link, link);
    if (!(length2 > 0)) return {};
    std::vector<std::size_t> along =
        points_along(index, line, spacing, joining.fill_band * spacing);
    along.erase(std::remove_if(along.begin(), along.end(),
                               [&](std::size_t q) { return holder[q] != nobody; }),
                along.end());
    if (along.empty()) return along;
    std::vector<double> at{0.0, 1.0};  // shares of the way from a to b
    for (std::size_t q : along)
        at.push_back(std::clamp(dot(position(cloud, q) - a, link) / length2, 0.0, 1.0));
    std::sort(at.begin(), at.end());
    double widest = 0.0;
    for (std::size_t k = 1; k < at.size(); ++k) widest = std::max(widest, at[k] - at[k - 1]);
    if (!(widest * std::sqrt(length2) <= joining.fill_gap * spacing)) along.clear();
    return along;
}

}  // namespace

std::vector<CoverPiece> join_pieces(std::vector<CoverPiece> pieces, const PointCloud& cloud,
                                    CloudIndex& index, const CoverOptions& options) {
    if (pieces.size() < 2) return pieces;
    const JoiningOptions& joining = options.joining;
    std::vector<char> alive(pieces.size(), 1);
    std::vector<char> closed(pieces.size(), 0);  // of each piece: it was closed on itself
    std::vector<End> ends;
    std::vector<char> open;              // of each end: its piece is alive and it was not joined
    std::vector<std::size_t> first_end;  // of each piece: its ends are from there to the next's

    // the piece that holds each point (of points held twice, the later piece)
    std::vector<std::size_t> holder(cloud.size(), nobody);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        for (std::size_t q : pieces[i].points) holder[q] = i;

    struct Pair {
        double rank;  // the bend beyond the turn the curvature explains, and the offset
        std::size_t e, f;
        bool crossed;  // another piece runs through the stretch between the two ends
        bool operator>(const Pair& o) const {
            return rank != o.rank ? rank > o.rank : (e != o.e ? e > o.e : f > o.f);
        }
    };
    std::priority_queue<Pair, std::vector<Pair>, std::greater<Pair>> pairs;
    // Two ends pair only within reach spacings of the wider-spaced piece, so grids of the open
    // ends by their pieces' spacings find every candidate; many pieces are then not many pairs.
    SpacedEnds grid(joining.reach);
    const double cos_along = std::cos(joining.along_degrees * pi / 180.0);
    // An end with junction_ends other ends within junction_reach of it, besides the two of the
    // piece it pairs with, is at a junction with every end it pairs with, but for a pair that
    // closely continues each other's line (the walk below counts those ends alike); where many
    // tracks leave one vertex, this spares a walk through the crowd for each of its pairs.
    // The reach is taken a little short, so that rounding cannot put such an end off the
    // stretch.
    const std::size_t crowd = joining.junction_ends + 2;
    auto crowded = [&](std::size_t e) {
        const End& a = ends[e];
        const double r = joining.junction_reach * pieces[a.piece].spacing * (1.0 - 1e-9);
        std::size_t others = 0;
        grid.near(a.p, r, [&](std::size_t g) {
            if (open[g] && ends[g].piece != a.piece && norm(ends[g].p - a.p) <= r) ++others;
            return others < crowd;
        });
        return others >= crowd;
    };
    std::vector<char> crowded_first;  // of each end while the first pairs are formed, else empty
    // Pairs of end e with the open ends from `from` on that it could continue into: of other
    // pieces, or the other end of its own piece if that closes it.
    auto pair_up = [&](std::size_t e, std::size_t from) {
        const bool e_crowded = crowded_first.empty() ? crowded(e) : crowded_first[e] != 0;
        auto consider = [&](std::size_t f) {
            if (f < from || !open[f] || f == e) return;
            const End& a = ends[e];
            const End& b = ends[f];
            const bool loop = a.piece == b.piece;
            if (loop && (f < e || closed[a.piece])) return;
            const double spacing = std::max(pieces[a.piece].spacing, pieces[b.piece].spacing);
            const Vec3 link = b.p - a.p;
            const double d = norm(link);
            if (loop ? !(d <= joining.loop_reach * a.length &&
                         a.length >= joining.loop_min_length * spacing)
                     : !(d <= joining.reach * spacing))
                return;
            // a crowded end is at a junction but where the pair closely continues each other's
            // line, which neither a closing nor a pair across another piece does
            const bool at_crowd = e_crowded || (!crowded_first.empty() && crowded_first[f]);
            if (loop && at_crowd) return;
            auto lateral = [&](Vec3 dir) {
                const double ahead = dot(link, dir);
                return std::sqrt(std::max(0.0, d * d - ahead * ahead));
            };
            const double turn_rate = (a.curvature + b.curvature) / 2;
            const double expected = turn_rate * (d + (a.chord + b.chord) / 2);
            // a curve that turns strays from an end's line by about curvature x d^2 / 2
            const double drift = std::min(turn_rate * d * d / 2, joining.drift_cap * spacing);
            const double off = std::max(lateral(a.out), lateral(b.out));
            const double bend = std::max(0.0, angle(a.out, -b.out) - expected);
            auto within_limits = [&](double lateral_spacings, double bend_degrees) {
                return off <= lateral_spacings * spacing + drift &&
                       bend <= bend_degrees * pi / 180.0;  // false for NaN
            };
            auto held_by_another = [&](const std::vector<std::size_t>& near) {
                return std::any_of(near.begin(), near.end(), [&](std::size_t q) {
                    return holder[q] != nobody && holder[q] != a.piece && holder[q] != b.piece;
                });
            };
            bool crossed = false;
            if (loop) {
                const double at_a = angle(a.out, (1.0 / d) * link);
                const double at_b = angle(b.out, (-1.0 / d) * link);
                if (!(std::max(at_a, at_b) <= joining.loop_end_degrees * pi / 180.0)) return;
                const std::vector<Vec3> arc = closing_arc(a, b, spacing);
                if (arc.empty()) return;
                crossed = held_by_another(
                    points_along(index, arc, spacing, joining.crossing_within * spacing));
                if (!crossed) return;
            } else if (!within_limits(joining.lateral_limit, joining.max_bend_degrees)) {
                if (at_crowd) return;
                if (!within_limits(joining.crossing_lateral_limit, joining.crossing_bend_degrees))
                    return;
                const Vec3 mid = a.p + 0.5 * link;
                crossed = held_by_another(
                    index.within(mid.x, mid.y, mid.z, joining.crossing_within * spacing));
                if (!crossed) return;
            }
            // Where tracks leave a common vertex, other ends lie on the stretch between the
            // two; the ends of neighbouring curves lie beside it and do not count. Parallel
            // curves a few spacings apart are broken into fragments whose ends lie near every
            // joint; they run along the stretch, where the tracks' ends point across it.
            const bool close = !crossed && off <= joining.close_lateral * spacing &&
                               bend <= joining.close_bend_degrees * pi / 180.0;
            if (!close && at_crowd) return;
            std::size_t others = 0, across = 0;
            // the walk stops as soon as the ends seen make a junction
            auto junction = [&] {
                return others >= joining.junction_ends &&
                       !(close && across < joining.junction_ends);
            };
            grid.near(a.p + 0.5 * link, d / 2 + joining.junction_reach * spacing,
                      [&](std::size_t g) {
                          if (!open[g] || ends[g].piece == a.piece || ends[g].piece == b.piece)
                              return true;
                          if (!(segment_distance(ends[g].p, a.p, b.p) <=
                                joining.junction_reach * spacing))
                              return true;
                          ++others;
                          if (!(std::fabs(dot(ends[g].out, link)) > cos_along * d)) ++across;
                          return !junction();
                      });
            if (junction()) return;
            // an end straight ahead goes before one beside the line, as on parallel curves
            const double rank = bend + std::max(0.0, off - drift) / (d + spacing);
            pairs.push({rank, std::min(e, f), std::max(e, f), crossed});
        };
        // the other end of e's own piece, which may close it, and the ends of others in reach
        const std::size_t piece = ends[e].piece;
        if (e > 0 && ends[e - 1].piece == piece) consider(e - 1);
        if (e + 1 < ends.size() && ends[e + 1].piece == piece) consider(e + 1);
        grid.within_reach(ends[e].p, pieces[piece].spacing, [&](std::size_t f) {
            if (ends[f].piece != piece) consider(f);
        });
    };
    auto add_piece_ends = [&](std::size_t i) {
        const std::size_t first = ends.size();
        first_end.push_back(first);
        add_ends(pieces[i], i, cloud, options.path_end, ends);
        open.resize(ends.size(), 1);
        for (std::size_t e = first; e < ends.size(); ++e) grid.add(e, ends[e].p, pieces[i].spacing);
        return first;
    };
    auto close_ends = [&](std::size_t i) {
        const std::size_t last = i + 1 < first_end.size() ? first_end[i + 1] : ends.size();
        for (std::size_t g = first_end[i]; g < last; ++g) {
            open[g] = 0;
            grid.remove(g);
        }
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) add_piece_ends(i);
    crowded_first.resize(ends.size());
    for (std::size_t e = 0; e < ends.size(); ++e) crowded_first[e] = crowded(e);
    for (std::size_t e = 0; e < ends.size(); ++e) {
        host::check_interrupt_anywhere();
        pair_up(e, e + 1);
    }
    crowded_first.clear();

    host::PacedCheck check(64);
    while (!pairs.empty()) {
        check.tick();
        const Pair pair = pairs.top();
        pairs.pop();
        if (!open[pair.e] || !open[pair.f]) continue;
        const std::size_t a = ends[pair.e].piece, b = ends[pair.f].piece;
        const double spacing = std::max(pieces[a].spacing, pieces[b].spacing);
        const std::vector<Vec3> line = stretch(ends[pair.e], ends[pair.f], a == b, spacing);
        if (!occupied(index, line, spacing, joining.occupied_within * spacing)) continue;
        std::vector<std::size_t> both;
        std::set_union(pieces[a].points.begin(), pieces[a].points.end(), pieces[b].points.begin(),
                       pieces[b].points.end(), std::back_inserter(both));
        // Two pieces that meet end to end, each going on the way the other comes in, may make a
        // curve that turns faster than a cut's pieces may (a spiral's inner turns, the crests of
        // a closely sampled sine), where it turns steadily; at the cut, allowing that would count
        // clusters that mix curves with noise as curves. Across a stretch another curve runs
        // through, that curve's points can make the union turn, and a few points of a line
        // beside a curve make it turn as an arc would: there only a cut's turns pass.
        CoverOptions judging = options;
        judging.steady_turns =
            !pair.crossed && std::min(ends[pair.e].length, ends[pair.f].length) >=
                                 joining.steady_min_length * spacing;
        auto judged_with = [&](const std::vector<std::size_t>& more) {
            std::vector<std::size_t> with;
            std::set_union(both.begin(), both.end(), more.begin(), more.end(),
                           std::back_inserter(with));
            return split_and_judge(with, cloud, judging);
        };
        std::vector<CoverPiece> judged;
        if (pair.crossed) {
            judged =
                judged_with(points_along(index, line, spacing, joining.crossing_band * spacing));
            // where the other curve runs close beside the stretch, as a tangent line does, its
            // points there can make the union branch; those right on the stretch are the curve's
            if (!one_curve(judged))
                judged = judged_with(
                    points_along(index, line, spacing, joining.crossing_narrow_band * spacing));
        } else {
            judged = split_and_judge(both, cloud, judging);
            // Where points drawn at random along a curve leave a long gap, the cut may have
            // given the few points in it to no piece, and the union splits there; they fill it.
            if (judged.size() > 1) {
                const std::vector<std::size_t> fill =
                    filling(index, cloud, line, spacing, holder, joining);
                if (!fill.empty()) judged = judged_with(fill);
            }
        }
        if (!one_curve(judged)) continue;
        alive[a] = alive[b] = 0;
        close_ends(a);
        if (b != a) close_ends(b);
        for (std::size_t q : judged[0].points) holder[q] = pieces.size();
        pieces.push_back(std::move(judged[0]));
        alive.push_back(1);
        closed.push_back(a == b || closed[a] || closed[b]);
        const std::size_t first = add_piece_ends(pieces.size() - 1);
        for (std::size_t e = first; e < ends.size(); ++e) pair_up(e, 0);
    }
    std::vector<CoverPiece> out;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (alive[i]) out.push_back(std::move(pieces[i]));
    return out;
}

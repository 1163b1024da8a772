// Pieces of one curve meet end to end: the cut broke the curve where its triplets turned
// fastest, or where another curve took the points of a stretch. Two ends are joined when they
// are near, the second continues the first's direction (allowing for the turn the curves
// already have there), the stretch between them is not empty, no two other ends lie on that
// stretch (where tracks leave a common vertex, many ends meet) unless the two closely continue
// each other's line and those ends run along it (fragments of neighbouring parallel curves),
// and the union still looks like one curve. Pairs are taken straightest first.
//
// Where another curve runs through the stretch between two ends, that curve took the points
// there: a curve that crosses or touches another at a shallow angle is broken over a longer
// stretch, and its ends, measured on noisy short pieces, say less about how it turns. Such a
// pair may lie further off each end's line and bend more, and the points along the stretch
// go into the union judged, as they are the joined curve's own points too.
#include "postprocess/piece_joining.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <queue>
#include <utility>

#include "postprocess/cloud_index.h"
#include "postprocess/path_end.h"
#include "postprocess/vec3.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double reach = 20.0;             // spacings between joined ends at most
constexpr double lateral_limit = 5.0;      // spacings off each end's line at most
constexpr double drift_cap = 5.0;          // spacings more where the curves turn
constexpr double max_bend_degrees = 40.0;  // beyond the turn the curvature explains
// spacings from every step of the stretch to a point: gaps between points drawn at random
// along a curve reach several spacings; a true gap is longer
constexpr double occupied_within = 5.0;
constexpr double junction_reach = 4.0;    // spacings from the stretch between the two ends
constexpr std::size_t junction_ends = 2;  // other ends there that make a junction
// Ends that run along the stretch (within this angle of it) are those of neighbouring parallel
// curves; they do not hold back a pair that closely continues each other's line.
constexpr double along_degrees = 15.0;
constexpr double close_lateral = 1.5;  // spacings off each end's line at most
constexpr double close_bend_degrees = 15.0;
// across a stretch another piece runs through
constexpr double crossing_lateral_limit = 10.0;  // spacings, instead of lateral_limit
constexpr double crossing_bend_degrees = 60.0;   // instead of max_bend_degrees
constexpr double crossing_within = 1.5;          // spacings from the stretch's middle to that piece
constexpr double crossing_band = 1.5;            // spacings from the stretch of the points it adds

constexpr std::size_t nobody = static_cast<std::size_t>(-1);

struct End {
    std::size_t piece;
    Vec3 p;
    Vec3 out;          // unit direction leaving the piece, over the last chord
    double chord;      // that chord's length along the path
    double curvature;  // turn per length between the last two chords
};

// The two ends of a piece's path, the directions in which they leave it and how fast the path
// turns there; none for pieces too short to tell a direction.
void add_ends(const CoverPiece& piece, std::size_t id, const PointCloud& cloud,
              std::vector<End>& ends) {
    const auto& path = piece.path;
    if (path.size() < 3 || !(piece.spacing > 0)) return;
    std::vector<Vec3> line(path.size());
    for (std::size_t k = 0; k < path.size(); ++k) line[k] = position(cloud, path[k]);
    std::vector<double> arc(path.size(), 0.0);
    for (std::size_t k = 1; k < path.size(); ++k) arc[k] = arc[k - 1] + norm(line[k] - line[k - 1]);
    for (bool at_back : {false, true}) {
        PathEnd end;
        if (!path_end(line, arc, piece.spacing, at_back, end)) return;
        const Vec3 out = unit(end.p0 - end.p1);
        const double curvature = end.turns ? angle(unit(end.p1 - end.p2), out) / end.chord : 0.0;
        ends.push_back({id, end.p0, out, end.chord, curvature});
    }
}

// Whether the stretch between two ends is occupied: every step of about one spacing along it
// has a point of the cloud (of any curve) near it. A true gap is empty.
bool occupied(CloudIndex& index, Vec3 a, Vec3 b, double step, double within) {
    const Vec3 link = b - a;
    const double len = norm(link);
    if (!(len > 2 * within)) return true;
    const int steps = static_cast<int>(std::ceil(len / step));
    for (int k = 1; k < steps; ++k) {
        const double f = static_cast<double>(k) / steps;
        if (index.within(a.x + f * link.x, a.y + f * link.y, a.z + f * link.z, within).empty())
            return false;
    }
    return true;
}

// The cloud points within `within` of the stretch from a to b, sampled every step along it.
std::vector<std::size_t> points_along(CloudIndex& index, Vec3 a, Vec3 b, double step,
                                      double within) {
    const Vec3 link = b - a;
    const int steps = std::max(1, static_cast<int>(std::ceil(norm(link) / step)));
    std::vector<std::size_t> out;
    for (int k = 0; k <= steps; ++k) {
        const Vec3 at = a + (static_cast<double>(k) / steps) * link;
        const auto& near = index.within(at.x, at.y, at.z, within);
        out.insert(out.end(), near.begin(), near.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

std::vector<CoverPiece> join_pieces(std::vector<CoverPiece> pieces, const PointCloud& cloud,
                                    CloudIndex& index, const CoverOptions& options) {
    if (pieces.size() < 2) return pieces;
    std::vector<char> alive(pieces.size(), 1);
    std::vector<End> ends;
    std::vector<char> open;  // of each end: its piece is alive and it was not joined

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
    // Pairs of end e with the open ends from `from` on, of other pieces, that it could
    // continue into.
    auto pair_up = [&](std::size_t e, std::size_t from) {
        for (std::size_t f = from; f < ends.size(); ++f) {
            if (!open[f] || f == e) continue;
            const End& a = ends[e];
            const End& b = ends[f];
            if (a.piece == b.piece) continue;
            const double spacing = std::max(pieces[a.piece].spacing, pieces[b.piece].spacing);
            const Vec3 link = b.p - a.p;
            const double d = norm(link);
            if (!(d <= reach * spacing)) continue;
            auto lateral = [&](Vec3 dir) {
                const double ahead = dot(link, dir);
                return std::sqrt(std::max(0.0, d * d - ahead * ahead));
            };
            const double turn_rate = (a.curvature + b.curvature) / 2;
            const double expected = turn_rate * (d + (a.chord + b.chord) / 2);
            // a curve that turns strays from an end's line by about curvature x d^2 / 2
            const double drift = std::min(turn_rate * d * d / 2, drift_cap * spacing);
            const double off = std::max(lateral(a.out), lateral(b.out));
            const double bend = std::max(0.0, angle(a.out, -b.out) - expected);
            auto within_limits = [&](double lateral_spacings, double bend_degrees) {
                return off <= lateral_spacings * spacing + drift &&
                       bend <= bend_degrees * pi / 180.0;  // false for NaN
            };
            bool crossed = false;
            if (!within_limits(lateral_limit, max_bend_degrees)) {
                if (!within_limits(crossing_lateral_limit, crossing_bend_degrees)) continue;
                const Vec3 mid = a.p + 0.5 * link;
                for (std::size_t q : index.within(mid.x, mid.y, mid.z, crossing_within * spacing))
                    if (holder[q] != nobody && holder[q] != a.piece && holder[q] != b.piece) {
                        crossed = true;
                        break;
                    }
                if (!crossed) continue;
            }
            // Where tracks leave a common vertex, other ends lie on the stretch between the
            // two; the ends of neighbouring curves lie beside it and do not count. Parallel
            // curves a few spacings apart are broken into fragments whose ends lie near every
            // joint; they run along the stretch, where the tracks' ends point across it.
            std::size_t others = 0, across = 0;
            for (std::size_t g = 0; g < ends.size(); ++g) {
                if (!open[g] || ends[g].piece == a.piece || ends[g].piece == b.piece) continue;
                if (!(segment_distance(ends[g].p, a.p, b.p) <= junction_reach * spacing)) continue;
                ++others;
                if (!(std::fabs(dot(ends[g].out, link)) > std::cos(along_degrees * pi / 180.0) * d))
                    ++across;
            }
            const bool close = !crossed && off <= close_lateral * spacing &&
                               bend <= close_bend_degrees * pi / 180.0;
            if (others >= junction_ends && !(close && across < junction_ends)) continue;
            // an end straight ahead goes before one beside the line, as on parallel curves
            const double rank = bend + std::max(0.0, off - drift) / (d + spacing);
            pairs.push({rank, std::min(e, f), std::max(e, f), crossed});
        }
    };
    auto add_piece_ends = [&](std::size_t i) {
        const std::size_t first = ends.size();
        add_ends(pieces[i], i, cloud, ends);
        open.resize(ends.size(), 1);
        return first;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) add_piece_ends(i);
    for (std::size_t e = 0; e < ends.size(); ++e) pair_up(e, e + 1);

    while (!pairs.empty()) {
        const Pair pair = pairs.top();
        pairs.pop();
        if (!open[pair.e] || !open[pair.f]) continue;
        const std::size_t a = ends[pair.e].piece, b = ends[pair.f].piece;
        const double spacing = std::max(pieces[a].spacing, pieces[b].spacing);
        if (!occupied(index, ends[pair.e].p, ends[pair.f].p, spacing, occupied_within * spacing))
            continue;
        std::vector<std::size_t> both;
        std::set_union(pieces[a].points.begin(), pieces[a].points.end(), pieces[b].points.begin(),
                       pieces[b].points.end(), std::back_inserter(both));
        if (pair.crossed) {
            const std::vector<std::size_t> along = points_along(
                index, ends[pair.e].p, ends[pair.f].p, spacing, crossing_band * spacing);
            std::vector<std::size_t> with;
            std::set_union(both.begin(), both.end(), along.begin(), along.end(),
                           std::back_inserter(with));
            both.swap(with);
        }
        std::vector<CoverPiece> judged = split_and_judge(both, cloud, options);
        if (judged.size() != 1 || !judged[0].curve_like) continue;
        alive[a] = alive[b] = 0;
        for (std::size_t g = 0; g < ends.size(); ++g)
            if (ends[g].piece == a || ends[g].piece == b) open[g] = 0;
        for (std::size_t q : judged[0].points) holder[q] = pieces.size();
        pieces.push_back(std::move(judged[0]));
        alive.push_back(1);
        const std::size_t first = add_piece_ends(pieces.size() - 1);
        for (std::size_t e = first; e < ends.size(); ++e) pair_up(e, 0);
    }
    std::vector<CoverPiece> out;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (alive[i]) out.push_back(std::move(pieces[i]));
    return out;
}

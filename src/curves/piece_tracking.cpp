// Tracks grown from the seeds of pieces and joined. The growing is not one routine with the walk
// past a piece's ends (piece_extension.cpp, whose opening says more): both take one point a
// step, but here the points ahead are ranked by a cost against a line, arc or helix refitted to
// the end each step (a helix's axis kept between steps), a farther ring is searched only where a
// point there could still win, and a track stops at its own other end and at vertices; the walk
// takes the nearest point in a fixed tube and stops at another piece's end. A loop shared by
// both would hold none of what decides.
#include "curves/piece_tracking.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <numeric>
#include <utility>

#include "curves/end_fit.h"
#include "curves/path_end.h"
#include "curves/spaced_ends.h"
#include "curves/vertex_split.h"
#include "geometry/quantiles.h"
#include "geometry/vec3.h"
#include "host.h"

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// The first position of the last stretch of pos: spacings of path back from the end, and at
// least min_points points.
std::size_t stretch_start(const std::vector<Vec3>& pos, double length, std::size_t min_points) {
    const std::size_t n = pos.size();
    std::size_t first = n - 1;
    double run = 0.0;
    while (first > 0) {
        const double step = norm(pos[first] - pos[first - 1]);
        if (run + step > length && n - first >= min_points) break;
        run += step;
        --first;
    }
    return first;
}

// The middle of the piece's path, less the points far off its fit; its whole path where that
// leaves too few.
std::vector<std::size_t> seed_of(const CoverPiece& piece, const PointCloud& cloud,
                                 const TrackingOptions& tracking) {
    const auto& path = piece.path;
    const std::vector<double> arc = path_arc(path, cloud);
    const double middle = arc.back() / 2, half = tracking.seed_spacings * piece.spacing / 2;
    std::vector<std::size_t> seed;
    std::vector<Vec3> pos;
    for (std::size_t k = 0; k < path.size(); ++k) {
        if (!(std::fabs(arc[k] - middle) <= half)) continue;
        seed.push_back(path[k]);
        pos.push_back(position(cloud, path[k]));
    }
    if (seed.size() < tracking.least_path) return path;
    const EndFit fit = fit_end(pos, tracking.fit);
    const std::vector<double> offs = stretch_offsets(fit, pos);
    std::vector<std::size_t> clean;
    for (std::size_t k = 0; k < seed.size(); ++k)
        if (offs[k] <= tracking.seed_off_factor * fit.spread) clean.push_back(seed[k]);
    return clean.size() >= tracking.least_path ? clean : path;
}

// How far past a gap a track whose positions are pos may step: cap spacings, and no more than
// gap_steps of its long steps.
double step_reach(const std::vector<Vec3>& pos, double spacing, double cap,
                  const TrackingOptions& tracking) {
    double reach = cap * spacing;
    if (pos.size() <= tracking.least_steps) return reach;
    std::vector<double> steps;
    for (std::size_t k = pos.size() - std::min(pos.size() - 1, tracking.steps_seen); k < pos.size();
         ++k)
        steps.push_back(norm(pos[k] - pos[k - 1]));
    return std::min(reach, tracking.gap_steps * upper_quantile(steps, tracking.long_step_quantile));
}

// What a growing track keeps of a helix's axis between steps.
struct HelixAxis {
    bool have_axis = false;
    Vec3 axis{0, 0, 1};
    std::size_t axis_at = 0;  // the track's length when the axis was told
};

// The fit at the back of a track (positions pos) and the first position of the stretch it was
// fitted to (first).
EndFit fit_back(const std::vector<Vec3>& pos, double spacing, const TrackingOptions& tracking,
                HelixAxis& state, std::size_t& first) {
    const std::size_t n = pos.size();
    first = stretch_start(pos, tracking.stretch_spacings * spacing, tracking.stretch_points);
    const std::vector<Vec3> stretch(pos.begin() + static_cast<std::ptrdiff_t>(first), pos.end());
    EndFit fit = fit_end(stretch, tracking.fit);
    if (!fit.arc) return fit;
    const std::size_t from = stretch_start(pos, tracking.axis_spacings * spacing, 1);
    if (!(from < first) || n - from < 2 * tracking.stretch_points) return fit;
    if (!state.have_axis || n >= state.axis_at + tracking.axis_every) {
        const std::vector<Vec3> longer(pos.begin() + static_cast<std::ptrdiff_t>(from), pos.end());
        const EndFit wide = fit_end(longer, tracking.fit, true, true);
        state.have_axis = wide.arc && wide.spread <= tracking.axis_share * fit.spread;
        state.axis = wide.w;
        state.axis_at = n;
    }
    if (!state.have_axis) return fit;
    const EndFit about = fit_end_about(stretch, state.axis, tracking.fit);
    return about.arc && about.spread <= tracking.axis_share * fit.spread ? about : fit;
}

// Grows the path at its back through the points not marked on (the track's own, which it
// marks as it takes them). self is the seed's piece, ends those of all pieces.
void grow(std::vector<std::size_t>& path, double spacing, double longest_step,
          const PointCloud& cloud, CloudIndex& index, std::vector<char>& on, std::size_t self,
          PieceEnds& ends, const CoverOptions& options) {
    const TrackingOptions& tracking = options.tracking;
    std::vector<Vec3> pos;
    for (std::size_t p : path) pos.push_back(position(cloud, p));
    HelixAxis state;
    host::PacedCheck check(64);  // a track along a dense curve takes tens of thousands of steps
    while (path.size() < cloud.size()) {
        check.tick();
        std::size_t first = 0;
        const EndFit fit = fit_back(pos, spacing, tracking, state, first);
        const double off0 =
            std::min(std::max(tracking.off_factor * fit.spread, tracking.off_floor * spacing),
                     tracking.off_cap * spacing);
        const double sigma = off0 / tracking.off_factor;
        const double length = std::max(fit.length, spacing);
        auto cost_of = [&](Vec3 q, double& cost) {
            const EndOffset at = end_offset(fit, q);
            if (!(at.ahead > 0)) return false;
            const double grown = at.ahead / length;
            if (!(at.off <= off0 * (1.0 + grown * grown))) return false;
            const double z = at.off / sigma;
            cost = 0.5 * z * z + at.ahead / spacing;
            return true;
        };
        const Vec3 end = pos.back();
        const double reach =
            std::min(step_reach(pos, spacing, tracking.reach_spacings, tracking), longest_step);
        std::size_t next = none;
        double best = std::numeric_limits<double>::infinity();
        auto look = [&](double r, double beyond) {
            for (std::size_t q : index.within(end.x, end.y, end.z, r)) {
                if (on[q]) continue;
                const Vec3 p = position(cloud, q);
                double cost = 0.0;
                if (!(norm(p - end) > beyond) || !cost_of(p, cost) || !(cost < best)) continue;
                best = cost;
                next = q;
            }
        };
        look(std::min(tracking.near_spacings * spacing, reach), -1.0);
        // a point farther than near lies at least that less its offset ahead, so it cannot beat
        // a nearer one that costs less
        const double grown = reach / length;
        const double widest = off0 * (1.0 + grown * grown);
        if (reach > tracking.near_spacings * spacing &&
            !(best < (tracking.near_spacings * spacing - widest) / spacing))
            look(reach, tracking.near_spacings * spacing);
        // a closed curve: the track has come round to its other end
        for (std::size_t k = 0; k < std::min(first, tracking.closing_points); ++k) {
            double cost = 0.0;
            if (norm(pos[k] - end) <= reach && cost_of(pos[k], cost) && cost < best) return;
        }
        if (next == none) return;
        on[next] = 1;
        path.push_back(next);
        pos.push_back(position(cloud, next));
        // the way the track runs, from its fit: a single step is thrown about by jitter
        if (pieces_ending_near(pos.back(), end_direction(fit),
                               options.vertices.reach_spacings * spacing, self, ends,
                               options.vertices) >= options.vertices.end_count)
            return;
    }
}

// Whether the stretch a (ending where the gap begins) and the stretch b (starting where it
// ends) fit one curve, and how much farther off their points lie fitted together (ratio).
bool fit_together(const std::vector<Vec3>& a, const std::vector<Vec3>& b, const EndFit& fa,
                  const EndFit& fb, const TrackingOptions& tracking, double& ratio) {
    std::vector<Vec3> joint = a;
    joint.insert(joint.end(), b.begin(), b.end());
    const EndFit both = fit_end(joint, tracking.fit, false, true);
    const double lesser = std::min(fa.spread, fb.spread);
    if (!(lesser > 0)) return false;
    std::vector<double> offs = stretch_offsets(both, joint);
    const auto at = offs.begin() + static_cast<std::ptrdiff_t>(
                                       tracking.link_share * static_cast<double>(offs.size() - 1));
    std::nth_element(offs.begin(), at, offs.end());
    ratio = both.spread / lesser;
    return ratio <= tracking.link_ratio && *at <= tracking.link_off * lesser;
}

// A track's end: its last stretch (ending at p) and the fit to it.
struct LinkEnd {
    std::size_t track;
    std::size_t point;  // the cloud position at the end
    Vec3 p;
    std::vector<Vec3> stretch;
    EndFit fit;
    double reach;  // how far past a gap its track steps
};

// Whether two other ends lie near the link from a to b, their ways not along it.
bool at_junction(const LinkEnd& a, const LinkEnd& b, const std::vector<LinkEnd>& ends,
                 const std::vector<char>& open, const SpacedEnds& grid, double spacing,
                 const TrackingOptions& tracking) {
    const Vec3 link = b.p - a.p;
    const double d = norm(link);
    const double cos_along = std::cos(tracking.along_degrees * pi / 180.0);
    std::size_t others = 0;
    grid.near(a.p + 0.5 * link, d / 2 + tracking.junction_reach * spacing, [&](std::size_t g) {
        const LinkEnd& e = ends[g];
        if (!open[g] || e.track == a.track || e.track == b.track) return true;
        if (!(segment_distance(e.p, a.p, b.p) <= tracking.junction_reach * spacing)) return true;
        const Vec3 way = unit(e.stretch.back() - e.stretch.front());
        if (!(std::fabs(dot(way, link)) > cos_along * d)) ++others;
        return others < tracking.junction_ends;
    });
    return others >= tracking.junction_ends;
}

// Joins tracks whose ends meet and whose last stretches fit one curve, the closest fit first.
// A joined track's ends are the two it did not join at, so every end is fitted once.
void link_tracks(std::vector<CoverPiece>& tracks, const PointCloud& cloud, double longest_step,
                 const TrackingOptions& tracking) {
    std::vector<LinkEnd> ends;
    host::PacedCheck check(64);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        check.tick();
        const std::vector<std::size_t>& path = tracks[i].path;
        if (path.size() < tracking.least_path) continue;
        std::vector<Vec3> pos;
        for (std::size_t p : path) pos.push_back(position(cloud, p));
        for (bool back : {true, false}) {
            // the end's stretch in order towards the end
            if (!back) std::reverse(pos.begin(), pos.end());
            const std::size_t first = stretch_start(pos, tracking.link_side * tracks[i].spacing,
                                                    tracking.link_side_points);
            LinkEnd e{i, back ? path.back() : path.front(), pos.back(), {}, {}, 0.0};
            e.stretch.assign(pos.begin() + static_cast<std::ptrdiff_t>(first), pos.end());
            e.fit = fit_end(e.stretch, tracking.fit);
            e.reach = std::min(step_reach(pos, tracks[i].spacing, tracking.link_reach, tracking),
                               longest_step);
            ends.push_back(std::move(e));
        }
    }
    if (ends.size() < 4) return;
    // an end reaches at most link_reach of its track's spacings
    SpacedEnds grid(tracking.link_reach);
    for (std::size_t e = 0; e < ends.size(); ++e)
        grid.add(e, ends[e].p, tracks[ends[e].track].spacing);
    std::vector<char> open(ends.size(), 1);

    struct Pair {
        double ratio;
        std::size_t a, b;
        bool operator<(const Pair& o) const {
            return ratio != o.ratio ? ratio < o.ratio : (a != o.a ? a < o.a : b < o.b);
        }
    };
    std::vector<Pair> pairs;
    for (std::size_t a = 0; a < ends.size(); ++a) {
        check.tick();
        grid.within_reach(ends[a].p, tracks[ends[a].track].spacing, [&](std::size_t b) {
            if (b <= a) return;
            const LinkEnd& ea = ends[a];
            const LinkEnd& eb = ends[b];
            if (ea.track == eb.track) return;
            const double spacing = std::max(tracks[ea.track].spacing, tracks[eb.track].spacing);
            if (!(norm(ea.p - eb.p) <= std::max(ea.reach, eb.reach))) return;
            if (!(end_offset(ea.fit, eb.p).ahead > 0) || !(end_offset(eb.fit, ea.p).ahead > 0))
                return;
            if (at_junction(ea, eb, ends, open, grid, spacing, tracking)) return;
            const std::vector<Vec3> b_in(eb.stretch.rbegin(), eb.stretch.rend());
            double ratio = 0.0;
            if (fit_together(ea.stretch, b_in, ea.fit, eb.fit, tracking, ratio))
                pairs.push_back({ratio, a, b});
        });
    }
    std::sort(pairs.begin(), pairs.end());

    // which track each track's points went to, and the ends each end's track now has
    std::vector<std::size_t> merged_into(tracks.size());
    std::iota(merged_into.begin(), merged_into.end(), std::size_t{0});
    auto owner = [&](std::size_t t) {
        while (merged_into[t] != t) t = merged_into[t];
        return t;
    };
    for (const Pair& pair : pairs) {
        check.tick();
        if (!open[pair.a] || !open[pair.b]) continue;
        const LinkEnd& ea = ends[pair.a];
        const LinkEnd& eb = ends[pair.b];
        const std::size_t ta = owner(ea.track), tb = owner(eb.track);
        if (ta == tb) continue;  // the two ends are of one track already: a closed curve
        // the joined path runs from a's other end through a and b to b's other end
        CoverPiece& into = tracks[ta];
        CoverPiece& from = tracks[tb];
        if (into.path.back() != ea.point) std::reverse(into.path.begin(), into.path.end());
        std::vector<std::size_t> rest = from.path;
        if (rest.front() != eb.point) std::reverse(rest.begin(), rest.end());
        into.path.insert(into.path.end(), rest.begin(), rest.end());
        std::vector<std::size_t> points;
        std::set_union(into.points.begin(), into.points.end(), from.points.begin(),
                       from.points.end(), std::back_inserter(points));
        into.points = std::move(points);
        into.spacing = std::max(into.spacing, from.spacing);
        from.points.clear();
        from.path.clear();
        merged_into[tb] = ta;
        open[pair.a] = open[pair.b] = 0;
    }
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                [](const CoverPiece& t) { return t.points.empty(); }),
                 tracks.end());
}

}  // namespace

std::vector<CoverPiece> track_pieces(const std::vector<CoverPiece>& pieces, const PointCloud& cloud,
                                     CloudIndex& index, double longest_step,
                                     const CoverOptions& options) {
    std::vector<std::size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pieces[a].points.size() > pieces[b].points.size();
    });
    const TrackingOptions& tracking = options.tracking;
    PieceEnds ends(pieces, cloud, options.path_end);
    std::vector<char> covered(cloud.size(), 0), on(cloud.size(), 0);
    auto covered_part = [&](const std::vector<std::size_t>& points) {
        std::size_t count = 0;
        for (std::size_t p : points) count += covered[p] ? 1 : 0;
        return static_cast<double>(count) / static_cast<double>(points.size());
    };
    std::vector<CoverPiece> tracks;
    for (std::size_t i : order) {
        host::check_interrupt_anywhere();
        const CoverPiece& piece = pieces[i];
        if (!piece.curve_like || piece.chance || piece.path.size() < tracking.least_path ||
            !(piece.spacing > 0) || covered_part(piece.points) >= tracking.covered_share)
            continue;
        std::vector<std::size_t> path = seed_of(piece, cloud, tracking);
        for (std::size_t p : path) on[p] = 1;
        grow(path, piece.spacing, longest_step, cloud, index, on, i, ends, options);
        std::reverse(path.begin(), path.end());
        grow(path, piece.spacing, longest_step, cloud, index, on, i, ends, options);
        for (std::size_t p : path) on[p] = 0;
        std::vector<std::size_t> taken = path;
        std::sort(taken.begin(), taken.end());
        std::vector<std::size_t> points;
        std::set_union(piece.points.begin(), piece.points.end(), taken.begin(), taken.end(),
                       std::back_inserter(points));
        if (covered_part(points) > tracking.covered_share) continue;
        for (std::size_t p : points) covered[p] = 1;
        tracks.push_back(CoverPiece{std::move(points), true, std::move(path), piece.spacing});
    }
    link_tracks(tracks, cloud, longest_step, tracking);
    return tracks;
}

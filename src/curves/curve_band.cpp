#include "curves/curve_band.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "curves/end_grid.h"
#include "geometry/quantiles.h"
#include "geometry/vec3.h"
#include "host.h"

namespace {

// The path averaged over a window of about `half` on either side along it; the window
// narrows towards the ends, which stay where they are.
std::vector<Vec3> smoothed(const std::vector<Vec3>& line, double half) {
    const std::size_t n = line.size();
    std::vector<double> arc(n, 0.0);
    for (std::size_t k = 1; k < n; ++k) {
        const double dx = line[k].x - line[k - 1].x, dy = line[k].y - line[k - 1].y,
                     dz = line[k].z - line[k - 1].z;
        arc[k] = arc[k - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    std::vector<Vec3> out(n);
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double h = std::min({half, arc[i], arc[n - 1] - arc[i]});
        while (lo < i && arc[lo] < arc[i] - h) ++lo;
        while (lo > 0 && arc[lo - 1] >= arc[i] - h) --lo;
        hi = std::max(hi, i);
        while (hi + 1 < n && arc[hi + 1] <= arc[i] + h) ++hi;
        while (hi > i && arc[hi] > arc[i] + h) --hi;
        Vec3 sum{0, 0, 0};
        for (std::size_t j = lo; j <= hi; ++j) {
            sum.x += line[j].x;
            sum.y += line[j].y;
            sum.z += line[j].z;
        }
        const double count = static_cast<double>(hi - lo + 1);
        out[i] = {sum.x / count, sum.y / count, sum.z / count};
    }
    return out;
}

struct Segment {
    Vec3 a, b, mid;
    double half;  // the segment's half-length
};

std::vector<Segment> segments_of(const std::vector<Vec3>& path) {
    std::vector<Segment> out;
    out.reserve(path.size());
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        const Vec3 a = path[k], b = path[k + 1];
        const Vec3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        out.push_back({a, b, mid, norm(a - mid)});
    }
    return out;
}

// Of each of the piece's points, its distance to the nearest segment whose middle lies within
// the segment's half-length and reach of it; infinite where there is none. A grid of the
// segments' middles hands each point only the segments near it.
std::vector<double> own_distances(const CoverPiece& piece, const PointCloud& cloud,
                                  const std::vector<Segment>& segments, double reach) {
    double widest = 0.0;
    for (const Segment& s : segments) widest = std::max(widest, s.half + reach);
    EndGrid grid(widest);
    for (std::size_t k = 0; k < segments.size(); ++k) grid.add(k, segments[k].mid);
    std::vector<double> out(piece.points.size(), std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < piece.points.size(); ++i) {
        const Vec3 p = position(cloud, piece.points[i]);
        grid.near(p, widest, [&](std::size_t k) {
            const Segment& s = segments[k];
            const Vec3 v = p - s.mid;
            const double r = s.half + reach;
            if (dot(v, v) <= r * r) out[i] = std::min(out[i], segment_distance(p, s.a, s.b));
        });
    }
    return out;
}

}  // namespace

std::vector<std::size_t> curve_band(const CoverPiece& piece, const PointCloud& cloud,
                                    CloudIndex& index, std::vector<double>& nearest,
                                    const BandOptions& options) {
    if (piece.path.size() < 3 || !(piece.spacing > 0)) return piece.points;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Vec3> line(piece.path.size());
    for (std::size_t k = 0; k < line.size(); ++k) line[k] = position(cloud, piece.path[k]);
    const std::vector<Vec3> path = smoothed(line, options.smooth_factor * piece.spacing);
    const std::vector<Segment> segments = segments_of(path);
    const double reach = options.reach_factor * piece.spacing;

    // The piece's own points' distances to the path, over the segments whose middle lies
    // within their half-length and reach of them, tell the band's width.
    std::vector<double> own = own_distances(piece, cloud, segments, reach);
    const double typical = middle_value(own);
    if (!std::isfinite(typical)) return piece.points;
    // a floor for curves without jitter, whose points are off the smoothed path only by
    // rounding
    const double floor = options.floor_factor * piece.spacing;
    const double width = std::min(reach, std::max(floor, options.band_factor * typical));

    // A point within width of a segment lies within its half-length and width of its middle,
    // so the cloud need be searched only that far.
    std::vector<std::size_t> touched;
    for (const Segment& s : segments) {
        for (std::size_t p : index.within(s.mid.x, s.mid.y, s.mid.z, s.half + width)) {
            const double d = segment_distance(position(cloud, p), s.a, s.b);
            if (nearest[p] == inf) touched.push_back(p);
            nearest[p] = std::min(nearest[p], d);
        }
    }
    std::vector<std::size_t> band;
    for (std::size_t p : touched)
        if (nearest[p] <= width) band.push_back(p);
    std::sort(band.begin(), band.end());
    for (std::size_t p : touched) nearest[p] = inf;
    return band;
}

std::vector<std::vector<std::size_t>> curve_bands(const std::vector<CoverPiece>& pieces,
                                                  const PointCloud& cloud, CloudIndex& index,
                                                  const BandOptions& options) {
    std::vector<double> nearest(cloud.size(), std::numeric_limits<double>::infinity());
    std::vector<std::vector<std::size_t>> out;
    out.reserve(pieces.size());
    for (const CoverPiece& piece : pieces) {
        host::check_interrupt_anywhere();
        out.push_back(curve_band(piece, cloud, index, nearest, options));
    }
    return out;
}

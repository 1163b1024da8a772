// How a piece's path leaves one of its ends, measured the same way wherever ends are followed
// (joining pieces, walking on past them): over chords of 8 spacings, or half the path if it is
// shorter, and not at all on paths shorter than 4 spacings (PathEndOptions).
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "cloud/point.h"
#include "curves/finder_options.h"
#include "geometry/cloud_index.h"
#include "geometry/vec3.h"

struct PathEnd {
    Vec3 p0;       // the end
    Vec3 p1;       // the path one chord back from it
    Vec3 p2;       // two chords back; meaningful only when turns is true
    double chord;  // along the path
    bool turns;    // the path is two chords long, so the turn between the chords can be told
};

// The cumulative lengths along a path (cloud positions), 0 at its first vertex.
std::vector<double> path_arc(const std::vector<std::size_t>& path, const PointCloud& cloud);

// The index of the vertex nearest arc length s, given the cumulative lengths along a path.
std::size_t vertex_at(const std::vector<double>& arc, double s);

// The end of the path (vertices line, cumulative lengths arc) at its back, or at its front
// when at_back is false. False for paths too short to tell a direction.
bool path_end(const std::vector<Vec3>& line, const std::vector<double>& arc, double spacing,
              bool at_back, const PathEndOptions& options, PathEnd& end);

// The direction of a path (cloud positions) at one of its vertices, over options.direction_span
// vertices either side; which way along the path it points is of no account to its callers.
Vec3 path_direction(const std::vector<std::size_t>& path, std::size_t at, const PointCloud& cloud,
                    const PathEndOptions& options);

// The place on a path of its vertex nearest p among the cloud positions within r of p, where
// place_of(v) is cloud position v's place on the path, or no_vertex for positions off it;
// no_vertex if no vertex lies within r.
constexpr std::size_t no_vertex = std::numeric_limits<std::size_t>::max();
template <class PlaceOf>
std::size_t nearest_path_vertex(Vec3 p, double r, const PointCloud& cloud, CloudIndex& index,
                                PlaceOf place_of) {
    std::size_t best = no_vertex;
    double best_d = 0.0;
    for (std::size_t v : index.within(p.x, p.y, p.z, r)) {
        const std::size_t at = place_of(v);
        if (at == no_vertex) continue;
        const double d = norm(position(cloud, v) - p);
        if (best == no_vertex || d < best_d) {
            best = at;
            best_d = d;
        }
    }
    return best;
}

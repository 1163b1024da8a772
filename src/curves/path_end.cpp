#include "curves/path_end.h"

#include <algorithm>

std::vector<double> path_arc(const std::vector<std::size_t>& path, const PointCloud& cloud) {
    std::vector<double> arc(path.size(), 0.0);
    for (std::size_t k = 1; k < path.size(); ++k)
        arc[k] = arc[k - 1] + norm(position(cloud, path[k]) - position(cloud, path[k - 1]));
    return arc;
}

std::size_t vertex_at(const std::vector<double>& arc, double s) {
    const auto it = std::lower_bound(arc.begin(), arc.end(), s);
    if (it == arc.end()) return arc.size() - 1;
    std::size_t k = static_cast<std::size_t>(it - arc.begin());
    if (k > 0 && s - arc[k - 1] < arc[k] - s) --k;
    return k;
}

bool path_end(const std::vector<Vec3>& line, const std::vector<double>& arc, double spacing,
              bool at_back, const PathEndOptions& options, PathEnd& end) {
    const double run = arc.back();
    if (!(run >= options.min_length * spacing)) return false;
    const double chord = std::min(options.chord_factor * spacing, run / 2);
    auto back_by = [&](double s) { return line[vertex_at(arc, at_back ? run - s : s)]; };
    end.p0 = back_by(0);
    end.p1 = back_by(chord);
    end.turns = run >= 2 * chord;
    end.p2 = end.turns ? back_by(2 * chord) : end.p1;
    end.chord = chord;
    return true;
}

Vec3 path_direction(const std::vector<std::size_t>& path, std::size_t at, const PointCloud& cloud,
                    const PathEndOptions& options) {
    const std::size_t span = options.direction_span;
    const std::size_t lo = at >= span ? at - span : 0;
    const std::size_t hi = std::min(path.size() - 1, at + span);
    return unit(position(cloud, path[hi]) - position(cloud, path[lo]));
}

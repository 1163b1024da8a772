#include "curves/path_rung.h"

#include <algorithm>
#include <cmath>

#include "curves/path_end.h"
#include "geometry/vec3.h"

namespace {

// Means of the path's vertices over stretches of arc length, from running sums.
class StretchMeans {
  public:
    StretchMeans(const std::vector<Vec3>& line, const std::vector<double>& arc)
        : arc_(arc), sums_(line.size() + 1, Vec3{0, 0, 0}) {
        for (std::size_t k = 0; k < line.size(); ++k) sums_[k + 1] = sums_[k] + line[k];
    }
    // The mean of the vertices with arc length in [from, to]; false where there is none (a
    // long edge spans the stretch).
    bool operator()(double from, double to, Vec3& mean) const {
        const auto lo = std::lower_bound(arc_.begin(), arc_.end(), from) - arc_.begin();
        const auto hi = std::upper_bound(arc_.begin(), arc_.end(), to) - arc_.begin();
        if (hi <= lo) return false;
        mean = (1.0 / static_cast<double>(hi - lo)) *
               (sums_[static_cast<std::size_t>(hi)] - sums_[static_cast<std::size_t>(lo)]);
        return true;
    }

  private:
    const std::vector<double>& arc_;
    std::vector<Vec3> sums_;
};

// Distance of p from the line through a along the unit direction u.
double across(Vec3 p, Vec3 a, Vec3 u) {
    const Vec3 d = p - a;
    const double ahead = dot(d, u);
    return std::sqrt(std::max(0.0, dot(d, d) - ahead * ahead));
}

}  // namespace

std::size_t find_rung(const std::vector<Vec3>& line, const std::vector<double>& arc, double spacing,
                      const RungOptions& options) {
    const std::size_t n = line.size();
    if (n < 4 || !(spacing > 0)) return no_vertex;
    const StretchMeans mean(line, arc);
    const double least = options.rung_spacings * spacing;
    const double cos_same = std::cos(options.same_way_degrees * pi / 180.0);
    // Whether the edge from k to k + 1 steps across, judged on stretches of the given length;
    // unknown where they do not fit on the path, a long edge leaves half of one without a
    // vertex, or they do not run the same way.
    enum class Verdict { no, yes, unknown };
    auto steps_across = [&](std::size_t k, double side) {
        const double start = arc[k] - side, stop = arc[k + 1] + side;
        if (start < 0 || stop > arc.back()) return Verdict::unknown;
        // each stretch's way, from the means of its two halves
        Vec3 b0{}, b1{}, a0{}, a1{}, before_mean{}, after_mean{};
        if (!mean(start, arc[k] - side / 2, b0) || !mean(arc[k] - side / 2, arc[k], b1) ||
            !mean(arc[k + 1], stop - side / 2, a0) || !mean(stop - side / 2, stop, a1))
            return Verdict::unknown;
        mean(start, arc[k], before_mean);
        mean(arc[k + 1], stop, after_mean);
        const Vec3 before = unit(b1 - b0), after = unit(a1 - a0);
        if (!(dot(before, after) >= cos_same)) return Verdict::unknown;
        // a curve that turns by theta between the stretches strays from the first one's line
        // by about d theta / 2 at the second, d apart
        const double turn = norm(after_mean - before_mean) * angle(before, after) / 2;
        return across(after_mean, before_mean, before) >= least + turn &&
                       across(before_mean, after_mean, after) >= least + turn
                   ? Verdict::yes
                   : Verdict::no;
    };
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (!(arc[k + 1] - arc[k] >= least)) continue;
        if (steps_across(k, options.side_spacings * spacing) != Verdict::yes) continue;
        // Where points lie in a tube as wide as their spacing, a path can drift across it over
        // the short stretches and back over the step; longer stretches, where they can tell,
        // must see the step too.
        if (steps_across(k, options.check_spacings * spacing) == Verdict::no) continue;
        return k;
    }
    return no_vertex;
}

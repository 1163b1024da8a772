// The ends of pieces found by where they lie when each reaches a number of its own piece's
// spacings (joining pieces, linking tracks): one grid per octave of spacing, its cells as wide
// as the reach of the octave's widest, so that a search from an end visits the ends within its
// reach or theirs and few others, however much the spacings of a cloud's pieces differ. One
// grid over all ends with cells as wide as the widest reach made every end meet most others.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "curves/end_grid.h"
#include "geometry/vec3.h"

class SpacedEnds {
  public:
    // reach: in spacings, how far an end reaches
    explicit SpacedEnds(double reach) : reach_(reach) {}

    // Adds end number id (ids are 0, 1, 2, ... in the order of adding) at p, of a piece with
    // the given spacing.
    void add(std::size_t id, Vec3 p, double spacing) {
        const int exponent = octave_exponent(spacing);
        std::size_t o = 0;
        while (o < octaves_.size() && octaves_[o].exponent != exponent) ++o;
        if (o == octaves_.size()) {
            const double widest = exponent == INT_MAX ? spacing : std::ldexp(1.0, exponent);
            octaves_.push_back({exponent, widest, EndGrid(reach_ * widest), {}});
        }
        Octave& octave = octaves_[o];
        if (where_.size() <= id) where_.resize(id + 1);
        where_[id] = {o, octave.ids.size(), p};
        octave.grid.add(octave.ids.size(), p);
        octave.ids.push_back(id);
    }

    // Takes end id out: searches no longer visit it (but for ends of spacings no grid can hold,
    // which every search visits).
    void remove(std::size_t id) {
        const Where& w = where_[id];
        octaves_[w.octave].grid.remove(w.local, w.p);
    }

    // Calls visit(id) for every end within reach x max(spacing, its own spacing) of p, and for
    // some farther ones, each once.
    template <typename Visit>
    void within_reach(Vec3 p, double spacing, const Visit& visit) const {
        for (const Octave& octave : octaves_) {
            const double r = reach_ * std::max(spacing, octave.widest);
            octave.grid.near(p, r, [&](std::size_t local) { visit(octave.ids[local]); });
        }
    }

    // Calls visit(id) for every end within r of p, and for some farther ones, each once; a visit
    // that returns a bool stops the walk by returning false.
    template <typename Visit>
    void near(Vec3 p, double r, const Visit& visit) const {
        bool going = true;
        for (const Octave& octave : octaves_) {
            octave.grid.near(p, r, [&](std::size_t local) {
                const std::size_t id = octave.ids[local];
                if constexpr (std::is_same_v<decltype(visit(id)), bool>) {
                    going = visit(id);
                } else {
                    visit(id);
                }
                return going;
            });
            if (!going) return;
        }
    }

  private:
    // spacings in [2^(e - 1), 2^e) share the octave e; a spacing that is not a positive finite
    // number has one of its own, whose grid visits everything
    static int octave_exponent(double spacing) {
        if (!(spacing > 0) || !std::isfinite(spacing)) return INT_MAX;
        int exponent = 0;
        std::frexp(spacing, &exponent);
        return exponent;
    }
    struct Octave {
        int exponent;
        double widest;  // spacings of the octave are below this
        EndGrid grid;   // over positions in ids
        std::vector<std::size_t> ids;
    };
    struct Where {
        std::size_t octave = 0, local = 0;
        Vec3 p{0, 0, 0};
    };
    double reach_;
    std::vector<Octave> octaves_;
    std::vector<Where> where_;
};

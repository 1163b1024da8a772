// Places (the ends of pieces, the middles of a path's segments) found by where they lie: a
// grid of equal cells, so that a caller looks at the places near a point rather than at every
// place.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "geometry/vec3.h"

class EndGrid {
  public:
    // cell: the cells' side; a grid whose cell is not a positive number, or whose places lie
    // too far out for cell numbers, visits every place on every query.
    explicit EndGrid(double cell) : cell_(cell), usable_(cell > 0 && std::isfinite(cell)) {}

    // Adds place number id (ids are 0, 1, 2, ... in the order of adding).
    void add(std::size_t id, Vec3 p);

    // Takes place number id, added at p, out of the cells. A grid that visits every place on
    // every query still visits it: its callers must tell such places apart themselves.
    void remove(std::size_t id, Vec3 p);

    // Calls visit(id) for every place within r of p, and for some farther ones (those in the
    // cells the ball's box touches); never for a place twice. A visit that returns a bool
    // stops the walk by returning false.
    template <typename Visit>
    void near(Vec3 p, double r, const Visit& visit) const {
        auto go_on = [&](std::size_t id) {
            if constexpr (std::is_same_v<decltype(visit(id)), bool>) {
                return visit(id);
            } else {
                visit(id);
                return true;
            }
        };
        long long lo[3], hi[3];
        if (!usable_ || !cell_range(p, r, lo, hi)) {
            for (std::size_t id = 0; id < count_; ++id)
                if (!go_on(id)) return;
            return;
        }
        for (long long x = lo[0]; x <= hi[0]; ++x)
            for (long long y = lo[1]; y <= hi[1]; ++y)
                for (long long z = lo[2]; z <= hi[2]; ++z) {
                    const auto it = cells_.find(key(x, y, z));
                    if (it == cells_.end()) continue;
                    for (std::size_t id : it->second)
                        if (!go_on(id)) return;
                }
    }

  private:
    static std::uint64_t key(long long x, long long y, long long z) {
        // 21 bits a coordinate: cells far apart may share a key, which only adds candidates
        const std::uint64_t mask = (std::uint64_t{1} << 21) - 1;
        return ((static_cast<std::uint64_t>(x) & mask) << 42) |
               ((static_cast<std::uint64_t>(y) & mask) << 21) |
               (static_cast<std::uint64_t>(z) & mask);
    }
    bool cell_of(Vec3 p, long long c[3]) const;
    bool cell_range(Vec3 p, double r, long long lo[3], long long hi[3]) const;

    double cell_;
    bool usable_;
    std::size_t count_ = 0;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
    std::vector<std::size_t> slot_;  // of each place in a cell, where it stands there
};

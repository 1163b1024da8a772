// The benchmark cloud: 100,000 points drawn uniformly from the unit cube with a fixed seed, the
// same in every benchmark program so that their figures refer to one cloud.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace bench {

constexpr std::size_t uniform_cloud_size = 100000;

// x, y, z of each point in turn
inline const std::vector<double>& uniform_cloud() {
    static const std::vector<double> coords = [] {
        std::mt19937_64 rng(20240521);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::vector<double> c(uniform_cloud_size * 3);
        for (double& v : c) v = uniform(rng);
        return c;
    }();
    return coords;
}

}  // namespace bench

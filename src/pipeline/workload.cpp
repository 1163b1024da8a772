// The cost of a request in triplets and pairs of triplets, and the warning for requests far
// beyond what the cloud needs: n = k = 200 on 350 points runs long and finds hundreds of
// spurious curves.
#include "pipeline/workload.h"

#include <algorithm>
#include <cstdio>

namespace {

// Pairs of triplets one thread measures in a second on an ordinary machine, roughly.
const double pairs_per_second = 3e7;
const double pairs_worth_a_warning = 1e9;
const double triplets_per_point_worth_a_warning = 10.0;

std::string rough_time(double seconds) {
    char text[48];
    if (seconds < 120) {
        std::snprintf(text, sizeof text, "%.0f seconds", seconds);
    } else if (seconds < 7200) {
        std::snprintf(text, sizeof text, "%.0f minutes", seconds / 60);
    } else {
        std::snprintf(text, sizeof text, "%.0f hours", seconds / 3600);
    }
    return text;
}

}  // namespace

double triplet_bound(std::size_t points, const QuorvelParameters& params) {
    if (points < 3) return 0.0;
    const double neighbours = static_cast<double>(std::min<std::size_t>(params.k, points - 1));
    const double pairs = neighbours * (neighbours - 1) / 2;
    return static_cast<double>(points) * std::min(static_cast<double>(params.n), pairs);
}

std::string workload_warning(std::size_t points, const QuorvelParameters& params) {
    const double triplets = triplet_bound(points, params);
    const double pairs = triplets * (triplets - 1) / 2;
    if (triplets <= triplets_per_point_worth_a_warning * static_cast<double>(points) ||
        pairs <= pairs_worth_a_warning) {
        return std::string();
    }
    char text[400];
    std::snprintf(text, sizeof text,
                  "[quorvel] warning: n = %zu and k = %zu allow %.0f triplets on %zu points, "
                  "%.2g pairs to measure (about %s on one core); a curve needs about 2 triplets "
                  "per point, and so many give many spurious curves",
                  params.n, params.k, triplets, points, pairs,
                  rough_time(pairs / pairs_per_second).c_str());
    return text;
}

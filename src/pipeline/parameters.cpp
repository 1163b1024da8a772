// Validation of the parameter record, rule by rule in a fixed order, and of the coordinates
// the record is to be used on.
#include "pipeline/parameters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "cloud/neighbour_stats.h"
#include "host.h"

namespace {

// Differences of coordinates within this bound square and sum (also inside the triplet
// metric) without overflowing, so every distance the pipeline compares stays finite.
const double coordinate_limit = 1e150;

// Empty when every coordinate is usable; otherwise the message naming the first bad point.
std::string check_coordinates(const PointCloud& cloud) {
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const Point& p = cloud[i];
        const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        if (finite && std::fabs(p.x) <= coordinate_limit && std::fabs(p.y) <= coordinate_limit &&
            std::fabs(p.z) <= coordinate_limit)
            continue;
        std::ostringstream text;
        if (finite)
            text << "[quorvel] coordinates must lie within [-1e150, 1e150] so that squared "
                    "distances stay finite, but point ";
        else
            text << "[quorvel] coordinates must be finite numbers, but point ";
        text << i + 1 << " (counted from 1) is (" << p.x << ", " << p.y << ", " << p.z << ")";
        return text.str();
    }
    return std::string();
}

// Below this extent a cloud's spacing may be too fine to square; above it only points that
// nearly coincide come that close, and those count as duplicates.
const double small_extent = 1e-100;

// Distances whose square falls below the smallest normal double lose their precision one bit
// at a time, then vanish: the smoothing, the triplets and the metric all square distances.
const double smallest_squarable = std::sqrt(std::numeric_limits<double>::min());

// Empty when the points' spacing (dNN) squares to a normal number, or when a quarter of the
// points coincide (duplicates, refused elsewhere where they matter); otherwise the message.
std::string check_spacing(const PointCloud& cloud) {
    if (cloud.size() < 2) return std::string();
    double extent = 0.0;
    for (double Point::*axis : {&Point::x, &Point::y, &Point::z}) {
        const auto [lo, hi] = std::minmax_element(
            cloud.begin(), cloud.end(),
            [axis](const Point& a, const Point& b) { return a.*axis < b.*axis; });
        extent = std::max(extent, (*hi).*axis - (*lo).*axis);
    }
    if (extent == 0.0 || extent >= small_extent) return std::string();

    // Measured in units of a power of two near the extent, which scales without rounding.
    const int exponent = std::ilogb(extent);
    PointCloud scaled;
    scaled.reserve(cloud.size());
    for (const Point& p : cloud) {
        scaled.push_back(Point(std::ldexp(p.x, -exponent), std::ldexp(p.y, -exponent),
                               std::ldexp(p.z, -exponent), p.index));
    }
    const double spacing = std::sqrt(first_quartile(scaled));
    if (!(spacing > 0)) return std::string();
    const double log2_spacing = std::log2(spacing) + exponent;
    if (log2_spacing >= std::log2(smallest_squarable)) return std::string();

    std::ostringstream text;
    text << "[quorvel] the points lie too close together for double precision: their spacing "
            "(dNN) is "
         << std::ldexp(spacing, exponent) << ", whose square underflows below 1e-308; multiply the "
         << "coordinates by 1e" << -static_cast<int>(std::floor(std::log10(extent))) << " or so";
    return text.str();
}

}  // namespace

bool validate_parameters(const PointCloud& cloud, const QuorvelParameters& params,
                         std::string& err) {
    // Each rule is written so that NaN breaks it: a NaN length would turn the smoothed cloud
    // or the triplet distances into NaN, which no later stage can make sense of.
    const char* broken = nullptr;
    if (cloud.empty())
        broken = "[quorvel] input point cloud is empty";
    else if (!(params.r > 0))
        broken = "[quorvel] radius (-r) must be > 0";
    else if (params.k == 0)
        broken = "[quorvel] k (-k) must be >= 1";
    else if (params.n == 0)
        broken = "[quorvel] n (-n) must be >= 1";
    else if (params.k < params.n)
        broken = "[quorvel] n (-n) cannot be larger than k (-k)";
    else if (!(params.a > 0 && params.a < 1.0))
        broken = "[quorvel] cos(alpha) (-a) must be in (0, 1)";
    else if (!(params.s > 0))
        broken = "[quorvel] scale (-s) must be > 0";
    else if (!params.tauto && !(params.t >= 0))
        broken = "[quorvel] explicit cluster distance (-t) must be >= 0";
    else if (params.is_dmax && !(params.dmax >= 0))
        broken = "[quorvel] dmax (-dmax) must be >= 0 when enabled";
    else if (static_cast<std::uint32_t>(params.linkage) > 2u)
        broken = "[quorvel] unknown linkage method (-link)";
    else if (params.m == 0)
        broken = "[quorvel] minimum cluster size (-m) must be >= 1";
    else if (params.verbosity < 0)
        broken = "[quorvel] verbosity level (-v / -vv) cannot be negative";

    if (broken) {
        err = broken;
        return false;
    }
    // NaN or overflowing coordinates make the kd-tree's orderings and every distance
    // meaningless; refuse them here, where every caller of the driver passes.
    std::string bad_point = check_coordinates(cloud);
    if (bad_point.empty()) bad_point = check_spacing(cloud);
    if (!bad_point.empty()) {
        err.swap(bad_point);
        return false;
    }
    err.clear();

    if (params.r > 1000000.0) {
        // Formatted on a fresh stream so that flags others left on the console do not matter.
        std::ostringstream text;
        text << "[quorvel] warning: radius is unusually large (" << params.r << ")\n";
        host::console() << text.str();
    }
    return true;
}

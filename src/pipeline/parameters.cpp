// Validation of the parameter record, rule by rule in a fixed order, and of the coordinates
// the record is to be used on.
#include "pipeline/parameters.h"

#include <cmath>
#include <sstream>

#include "host.h"

namespace {

// Differences of coordinates within this bound square and sum (also inside the triplet
// metric) without overflowing, so every distance the pipeline compares stays finite.
const double coordinate_limit = 1e150;

// Empty when every coordinate is usable; otherwise the message naming the first bad point.
std::string check_coordinates(const PointCloud& cloud)
{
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

}  // namespace

bool validate_parameters(const PointCloud& cloud, const QuorvelParameters& params,
                         std::string& err)
{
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

const char* linkage_name(Linkage linkage) {
    switch (linkage) {
    case SINGLE: return "single";
    case COMPLETE: return "complete";
    default: return "average";
    }
}

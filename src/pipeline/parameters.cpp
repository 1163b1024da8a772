// Validation of the parameter record, rule by rule in a fixed order.
#include "pipeline/parameters.h"

#include <sstream>

#include "host.h"

bool validate_parameters(const PointCloud& cloud, const QuorvelParameters& params,
                         std::string& err)
{
    // NaN passes every rule: each comparison below is false for NaN.
    const char* broken = nullptr;
    if (cloud.empty())
        broken = "[quorvel] input point cloud is empty";
    else if (params.r <= 0)
        broken = "[quorvel] radius (-r) must be > 0";
    else if (params.k == 0)
        broken = "[quorvel] k (-k) must be >= 1";
    else if (params.n == 0)
        broken = "[quorvel] n (-n) must be >= 1";
    else if (params.k < params.n)
        broken = "[quorvel] n (-n) cannot be larger than k (-k)";
    else if (params.a <= 0 || params.a >= 1.0)
        broken = "[quorvel] cos(alpha) (-a) must be in (0, 1)";
    else if (params.s <= 0)
        broken = "[quorvel] scale (-s) must be > 0";
    else if (!params.tauto && params.t < 0)
        broken = "[quorvel] explicit cluster distance (-t) must be >= 0";
    else if (params.is_dmax && params.dmax < 0)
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
    err.clear();

    if (params.r > 1000000.0) {
        // Formatted on a fresh stream so that flags others left on the console do not matter.
        std::ostringstream text;
        text << "[quorvel] warning: radius is unusually large (" << params.r << ")\n";
        host::console() << text.str();
    }
    return true;
}

// Axis spans and the step of doubles at the cloud's coordinates, measured in one pass.
#include "cloud/coordinate_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

struct Extent {
    double low[3], high[3];
    double largest = 0.0;  // of the absolute coordinates
};

Extent extent_of(const PointCloud& cloud) {
    Extent e{};
    for (int a = 0; a < 3; ++a) {
        e.low[a] = std::numeric_limits<double>::infinity();
        e.high[a] = -std::numeric_limits<double>::infinity();
    }
    for (const Point& p : cloud) {
        const double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            e.low[a] = std::min(e.low[a], c[a]);
            e.high[a] = std::max(e.high[a], c[a]);
            e.largest = std::max(e.largest, std::fabs(c[a]));
        }
    }
    return e;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

const char* const axis_names[] = {"x", "y", "z"};

}  // namespace

std::string axis_scale_warning(const PointCloud& cloud) {
    if (cloud.size() < 2) return std::string();
    const Extent e = extent_of(cloud);
    // coordinates beyond this are refused by the run itself
    if (!(e.largest <= 1e150)) return std::string();
    const int axes = cloud.is2d() ? 2 : 3;
    int narrow = -1, wide = -1;
    for (int a = 0; a < axes; ++a) {
        const double span = e.high[a] - e.low[a];
        if (!(span > 0) || !std::isfinite(span)) continue;
        if (narrow < 0 || span < e.high[narrow] - e.low[narrow]) narrow = a;
        if (wide < 0 || span > e.high[wide] - e.low[wide]) wide = a;
    }
    if (narrow < 0) return std::string();
    const double small = e.high[narrow] - e.low[narrow];
    const double large = e.high[wide] - e.low[wide];
    if (small >= 1e-6 * large) return std::string();
    return std::string("[quorvel] warning: ") + axis_names[narrow] + " spans " + number(small) +
           " and " + axis_names[wide] + " " + number(large) +
           ", less than a millionth of it: distances see " + axis_names[narrow] +
           " as constant, so the curves are found in the other axes alone; put the axes on "
           "comparable scales if that is not meant";
}

std::string coordinate_precision_error(const PointCloud& cloud) {
    if (cloud.size() < 2) return std::string();
    const Extent e = extent_of(cloud);
    double span = 0.0;
    for (int a = 0; a < 3; ++a) span = std::max(span, e.high[a] - e.low[a]);
    if (!(span > 0) || !std::isfinite(e.largest)) return std::string();
    // the distance between neighbouring doubles at the largest coordinate
    const double step =
        std::nextafter(e.largest, std::numeric_limits<double>::infinity()) - e.largest;
    if (step < 1e-6 * span) return std::string();
    return "[quorvel] the coordinates cannot hold the spacing of the points: at " +
           number(e.largest) + " doubles are " + number(step) +
           " apart, and the cloud spans only " + number(span) +
           ", so nearby points fall on the same values; subtract an offset near the cloud "
           "(its minimum, say) from the coordinates before they are stored as doubles";
}

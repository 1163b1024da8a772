// New points against the bands of found curves: the cloud and the new points indexed as one,
// each curve's band drawn over both and the new points in it taken.
#include "pipeline/curve_lookup.h"

#include <limits>

#include "curves/curve_band.h"
#include "curves/piece.h"
#include "geometry/cloud_index.h"
#include "host.h"
#include "pipeline/curve_paths.h"

std::vector<std::vector<std::size_t>> curves_near(
    const std::vector<std::vector<std::size_t>>& curves, const PointCloud& cloud,
    const PointCloud& fresh, bool ordered) {
    std::vector<std::vector<std::size_t>> out(fresh.size());
    if (fresh.empty()) return out;
    PointCloud both = cloud;
    for (const Point& p : fresh) both.push_back(Point(p.x, p.y, p.z, both.size()));
    CloudIndex index(both);
    std::vector<double> nearest(both.size(), std::numeric_limits<double>::infinity());
    for (std::size_t c = 0; c < curves.size(); ++c) {
        host::check_interrupt();
        const CurvePath way = curve_path(curves[c], cloud, ordered);
        CoverPiece piece{curves[c], true, way.path, way.spacing};
        // a curve too short for a band takes no new points
        if (piece.path.size() < 3 || !(piece.spacing > 0)) continue;
        for (std::size_t p : curve_band(piece, both, index, nearest))
            if (p >= cloud.size()) out[p - cloud.size()].push_back(c);
    }
    return out;
}

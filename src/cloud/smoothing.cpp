#include "cloud/smoothing.h"

#include <vector>

#include "kdtree/kdtree.h"

void smoothen_cloud(const PointCloud& cloud, PointCloud& smoothed, double r) {
    if (r == 0) {
        if (&smoothed != &cloud) smoothed = cloud;
        return;
    }

    // The tree holds the input positions only: every neighbourhood is one of the input.
    std::vector<Kdtree::KdNode> entries;
    entries.reserve(cloud.size());
    for (const Point& p : cloud) entries.emplace_back(p.as_vector());
    Kdtree::KdTree tree(&entries, 2);

    // Appending to the same object would move its storage under our feet.
    PointCloud result;
    PointCloud& target = &smoothed == &cloud ? result : smoothed;
    target.reserve(target.size() + cloud.size());

    std::vector<std::size_t> positions;
    for (const Point& p : cloud) {
        const double coords[3] = {p.x, p.y, p.z};
        tree.range_positions(coords, 3, r, positions);
        // Sums in tree order, the order the range query reports.
        double sx = 0.0, sy = 0.0, sz = 0.0;
        for (std::size_t i : positions) {
            sx += cloud[i].x;
            sy += cloud[i].y;
            sz += cloud[i].z;
        }
        const auto count = static_cast<double>(positions.size());
        target.push_back(Point(sx / count, sy / count, sz / count, p.index));
    }
    if (&target == &result) smoothed.insert(smoothed.end(), result.begin(), result.end());
    smoothed.setOrdered(cloud.isOrdered());
}

#include "cloud/thinning.h"

#include <algorithm>
#include <limits>

#include "host.h"
#include "kdtree/kdtree.h"

ThinnedCloud thin_cloud(const PointCloud& cloud, double radius) {
    ThinnedCloud out;
    out.cloud.set2d(cloud.is2d());
    out.cloud.setOrdered(cloud.isOrdered());
    const std::size_t n = cloud.size();
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    out.stand_in.assign(n, none);
    if (!(radius > 0)) {
        for (std::size_t i = 0; i < n; ++i) {
            out.kept.push_back(i);
            out.stand_in[i] = i;
            out.cloud.emplace_back(cloud[i].x, cloud[i].y, cloud[i].z, cloud[i].index);
        }
        return out;
    }
    std::vector<Kdtree::KdNode> entries;
    entries.reserve(n);
    for (const Point& p : cloud) entries.emplace_back(std::vector<double>{p.x, p.y, p.z});
    Kdtree::KdTree tree(&entries, 2);
    std::vector<std::size_t> near;
    host::PacedCheck check(1024);
    for (std::size_t i = 0; i < n; ++i) {
        check.tick();
        if (out.stand_in[i] != none) continue;
        const std::size_t slot = out.kept.size();
        out.kept.push_back(i);
        out.cloud.emplace_back(cloud[i].x, cloud[i].y, cloud[i].z, i);
        out.stand_in[i] = slot;
        const double at[3] = {cloud[i].x, cloud[i].y, cloud[i].z};
        tree.range_positions(at, 3, radius, near);
        for (std::size_t j : near)
            if (out.stand_in[j] == none) out.stand_in[j] = slot;
    }
    // each kept point moves to the mean of the points it stands for (assignment moves the
    // coordinates and leaves the index)
    std::vector<double> sx(out.kept.size(), 0.0), sy(out.kept.size(), 0.0),
        sz(out.kept.size(), 0.0);
    std::vector<double> count(out.kept.size(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = out.stand_in[i];
        sx[k] += cloud[i].x;
        sy[k] += cloud[i].y;
        sz[k] += cloud[i].z;
        count[k] += 1.0;
    }
    for (std::size_t k = 0; k < out.kept.size(); ++k)
        out.cloud[k] = Point(sx[k] / count[k], sy[k] / count[k], sz[k] / count[k]);
    return out;
}

std::vector<std::vector<std::size_t>> spread_curves(
    const std::vector<std::vector<std::size_t>>& curves, const ThinnedCloud& thinned) {
    // the points each kept point stands for, in cloud order
    std::vector<std::vector<std::size_t>> stands_for(thinned.kept.size());
    for (std::size_t i = 0; i < thinned.stand_in.size(); ++i)
        stands_for[thinned.stand_in[i]].push_back(i);
    std::vector<std::vector<std::size_t>> out;
    out.reserve(curves.size());
    for (const auto& curve : curves) {
        // every point has one stand-in, so a curve of distinct kept points gives each once
        std::vector<std::size_t> points;
        for (std::size_t k : curve)
            points.insert(points.end(), stands_for[k].begin(), stands_for[k].end());
        // Groups of different kept points can interleave, and the curve lists them in its own
        // order. With stand_in {0, 1, 0}, the curve {1, 0} collects 1, 0, 2 and leaves as 0, 1, 2.
        std::sort(points.begin(), points.end());
        out.push_back(std::move(points));
    }
    return out;
}

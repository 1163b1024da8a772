#include "cloud/smoothing.h"

#include <vector>

#include "host.h"
#include "kdtree/kdtree.h"
#include "parallel/blocks.h"
#include "parallel/thread_room.h"

namespace {

constexpr std::size_t block_points = 1024;  // points a thread takes at a time

}  // namespace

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
    const std::size_t first = target.size();
    target.resize(first + cloud.size());

    struct Buffers {
        std::vector<std::size_t> positions;
        Kdtree::QueryScratch scratch;
    };
    const int threads = usable_threads();
    std::vector<Buffers> buffers(static_cast<std::size_t>(threads));
    for_each_block(cloud.size(), block_points, threads,
                   [&](std::size_t begin, std::size_t end, int thread) {
                       Buffers& b = buffers[static_cast<std::size_t>(thread)];
                       for (std::size_t k = begin; k < end; ++k) {
                           const Point& p = cloud[k];
                           const double coords[3] = {p.x, p.y, p.z};
                           tree.range_positions(coords, 3, r, b.positions, b.scratch);
                           // Sums in tree order, the order the range query reports.
                           double sx = 0.0, sy = 0.0, sz = 0.0;
                           for (std::size_t i : b.positions) {
                               sx += cloud[i].x;
                               sy += cloud[i].y;
                               sz += cloud[i].z;
                           }
                           const auto count = static_cast<double>(b.positions.size());
                           // assignment keeps the target's index, so it is set apart
                           Point& out = target[first + k];
                           out = Point(sx / count, sy / count, sz / count);
                           out.index = p.index;
                       }
                   });
    if (&target == &result) smoothed.insert(smoothed.end(), result.begin(), result.end());
    smoothed.setOrdered(cloud.isOrdered());
}

// Four points tell the line they lie on, where its axis carries most of their spread.
#include "triplets/neighbour_line.h"

#include <cmath>
#include <cstddef>

#include "cloud/principal_line.h"
#include "host.h"
#include "parallel/blocks.h"
#include "parallel/thread_room.h"

namespace {

constexpr std::size_t line_points = 4;      // the point and its three nearest neighbours
constexpr double line_share = 0.85;         // of the spread along the axis, at least
constexpr double across_cosine = 0.5;       // 60 degrees
constexpr std::size_t block_points = 1024;  // points a thread takes at a time

}  // namespace

std::vector<LineDirection> neighbour_lines(const PointCloud& cloud, const Kdtree::KdTree& tree) {
    std::vector<LineDirection> lines(cloud.size(), LineDirection{0, 0, 0});
    struct Buffers {
        std::vector<std::size_t> near;
        std::vector<double> distances;
        Kdtree::QueryScratch scratch;
    };
    const int threads = usable_threads();
    std::vector<Buffers> buffers(static_cast<std::size_t>(threads));
    for_each_block(
        cloud.size(), block_points, threads, [&](std::size_t begin, std::size_t end, int thread) {
            Buffers& b = buffers[static_cast<std::size_t>(thread)];
            for (std::size_t i = begin; i < end; ++i) {
                const Point& p = cloud[i];
                const double query[3] = {p.x, p.y, p.z};
                tree.k_nearest_positions(query, 3, line_points, b.near, b.distances, b.scratch);
                if (b.near.size() < line_points) continue;
                const PrincipalLine line = principal_line(cloud, b.near);
                if (line.share >= line_share) lines[i] = line.axis;
            }
        });
    return lines;
}

bool runs_across(const Point& u, const LineDirection& l) {
    if (l[0] == 0 && l[1] == 0 && l[2] == 0) return false;
    return std::fabs(u.x * l[0] + u.y * l[1] + u.z * l[2]) < across_cosine;
}

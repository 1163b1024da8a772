#include "cloud/neighbour_stats.h"

#include <algorithm>
#include <cmath>

#include "host.h"
#include "kdtree/kdtree.h"
#include "parallel/blocks.h"
#include "parallel/thread_room.h"

namespace {

constexpr std::size_t block_points = 1024;  // points a thread takes at a time

}  // namespace

void compute_mean_square_distance(const PointCloud& cloud, std::vector<double>& msd,
                                  std::int32_t k) {
    std::vector<Kdtree::KdNode> entries;
    entries.reserve(cloud.size());
    for (const Point& p : cloud) entries.emplace_back(p.as_vector());
    Kdtree::KdTree tree(&entries, 2);

    // The point itself (or a coincident twin) is one of the k + 1 and is dropped below. A
    // negative k widens with its sign, as an unsigned count, to "all points".
    const auto count = static_cast<std::size_t>(static_cast<std::int64_t>(k) + 1);
    struct Buffers {
        std::vector<std::size_t> positions;
        std::vector<double> distances;
        Kdtree::QueryScratch scratch;
    };
    const int threads = usable_threads();
    std::vector<Buffers> buffers(static_cast<std::size_t>(threads));
    const std::size_t first = msd.size();
    msd.resize(first + cloud.size());
    for_each_block(
        cloud.size(), block_points, threads, [&](std::size_t begin, std::size_t end, int thread) {
            Buffers& b = buffers[static_cast<std::size_t>(thread)];
            for (std::size_t i = begin; i < end; ++i) {
                const Point& p = cloud[i];
                const double coords[3] = {p.x, p.y, p.z};
                tree.k_nearest_positions(coords, 3, count, b.positions, b.distances, b.scratch);
                double sum = 0.0;
                for (std::size_t j = 1; j < b.distances.size(); ++j) sum += b.distances[j];
                // With nothing left (k + 1 = 0 or no other point) this is 0/0, NaN.
                const std::size_t others = b.distances.empty() ? 0 : b.distances.size() - 1;
                msd[first + i] = sum / static_cast<double>(others);
            }
        });
}

double first_quartile(const PointCloud& cloud) {
    std::vector<double> msd;
    compute_mean_square_distance(cloud, msd, 1);
    const std::size_t q = msd.size() / 4;
    // NaN (points with NaN coordinates) sorts last, which keeps the order a strict one.
    std::nth_element(
        msd.begin(), msd.begin() + static_cast<std::ptrdiff_t>(q), msd.end(),
        [](double a, double b) { return std::isless(a, b) || (!std::isnan(a) && std::isnan(b)); });
    return msd[q];
}

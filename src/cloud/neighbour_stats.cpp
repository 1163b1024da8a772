#include "cloud/neighbour_stats.h"

#include <algorithm>
#include <cmath>

#include "kdtree/kdtree.h"

void compute_mean_square_distance(const PointCloud& cloud, std::vector<double>& msd,
                                  std::int32_t k) {
    std::vector<Kdtree::KdNode> entries;
    entries.reserve(cloud.size());
    for (const Point& p : cloud) entries.emplace_back(p.as_vector());
    Kdtree::KdTree tree(&entries, 2);

    // The point itself (or a coincident twin) is one of the k + 1 and is dropped below. A
    // negative k widens with its sign, as an unsigned count, to "all points".
    const auto count = static_cast<std::size_t>(static_cast<std::int64_t>(k) + 1);
    std::vector<std::size_t> positions;
    std::vector<double> distances;
    msd.reserve(msd.size() + cloud.size());
    for (const Point& p : cloud) {
        const double coords[3] = {p.x, p.y, p.z};
        tree.k_nearest_positions(coords, 3, count, positions, distances);
        double sum = 0.0;
        for (std::size_t i = 1; i < distances.size(); ++i) sum += distances[i];
        // With nothing left (k + 1 = 0 or no other point) this is 0/0, NaN.
        const std::size_t others = distances.empty() ? 0 : distances.size() - 1;
        msd.push_back(sum / static_cast<double>(others));
    }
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

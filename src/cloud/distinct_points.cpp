#include "cloud/distinct_points.h"

#include <algorithm>
#include <numeric>

namespace {

// A strict weak order on coordinates: numbers as <, every NaN after them and equal to each
// other (for sorting only: a NaN never compares equal, so it is no duplicate).
bool coordinate_before(double a, double b) { return a < b || (a == a && b != b); }

bool place_before(const Point& p, const Point& q) {
    if (coordinate_before(p.x, q.x)) return true;
    if (coordinate_before(q.x, p.x)) return false;
    if (coordinate_before(p.y, q.y)) return true;
    if (coordinate_before(q.y, p.y)) return false;
    return coordinate_before(p.z, q.z);
}

}  // namespace

DistinctCloud distinct_points(const PointCloud& cloud) {
    const std::size_t n = cloud.size();
    std::vector<std::size_t> rows(n);
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    // rows of one place side by side, each place's rows ascending
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        return place_before(cloud[a], cloud[b]);
    });
    DistinctCloud out;
    out.place.resize(n);
    std::vector<std::size_t> leader(n);  // of every row: the first row of its place
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t row = rows[k];
        const bool same = k > 0 && cloud[row] == cloud[rows[k - 1]];
        leader[row] = same ? leader[rows[k - 1]] : row;
    }
    out.cloud.set2d(cloud.is2d());
    out.cloud.setOrdered(cloud.isOrdered());
    for (std::size_t row = 0; row < n; ++row) {
        if (leader[row] == row) {
            out.place[row] = out.cloud.size();
            out.first.push_back(row);
            const Point& p = cloud[row];
            out.cloud.emplace_back(p.x, p.y, p.z, p.index);
        } else {
            out.place[row] = out.place[leader[row]];
        }
    }
    return out;
}

std::vector<std::vector<std::size_t>> rows_of(const std::vector<std::vector<std::size_t>>& lists,
                                              const DistinctCloud& distinct) {
    // the rows of each place, ascending
    std::vector<std::size_t> start(distinct.cloud.size() + 1, 0);
    for (std::size_t p : distinct.place) ++start[p + 1];
    for (std::size_t k = 0; k < distinct.cloud.size(); ++k) start[k + 1] += start[k];
    std::vector<std::size_t> rows(distinct.place.size());
    {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t row = 0; row < distinct.place.size(); ++row)
            rows[fill[distinct.place[row]]++] = row;
    }
    std::vector<std::vector<std::size_t>> out;
    out.reserve(lists.size());
    for (const auto& list : lists) {
        std::vector<std::size_t> all;
        for (std::size_t p : list)
            for (std::size_t k = start[p]; k < start[p + 1]; ++k) all.push_back(rows[k]);
        std::sort(all.begin(), all.end());
        out.push_back(std::move(all));
    }
    return out;
}

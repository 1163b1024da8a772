// Point and PointCloud operations that are not one-liners.
#include "cloud/point.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// Runs ahead of the indexing in both vector constructors, which would otherwise read past the end
// of a short vector.
void require_three(const std::vector<double>& v) {
    if (v.size() != 3) throw std::invalid_argument("Point::Point(): point must be of dimension 3");
}
}  // namespace

Point::Point(const std::vector<double>& v) {
    require_three(v);
    x = v[0];
    y = v[1];
    z = v[2];
}

Point::Point(const std::vector<double>& v, const std::set<std::size_t>& ids) : cluster_ids(ids) {
    require_three(v);
    x = v[0];
    y = v[1];
    z = v[2];
}

double Point::norm() const { return std::sqrt(squared_norm()); }

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << p.x << ' ' << p.y << ' ' << p.z;
}

// Points present in both clouds take only the coordinates and keep their own ids and index; points
// appended beyond them are full copies. Assigning 3 points to a cloud of 5 overwrites three
// positions and drops the last two.
PointCloud& PointCloud::operator=(const PointCloud& other) {
    if (this == &other) return *this;
    const std::size_t common = std::min(size(), other.size());
    for (std::size_t i = 0; i < common; ++i) (*this)[i] = other[i];
    if (size() > other.size())
        erase(begin() + static_cast<std::ptrdiff_t>(other.size()), end());
    else
        insert(end(), other.begin() + static_cast<std::ptrdiff_t>(common), other.end());
    is2d_ = other.is2d_;
    ordered_ = other.ordered_;
    return *this;
}

// The one point type of the library and the cloud that holds points in input order.
// Plain values: they own their contents and copy deeply.
#pragma once

#include <cstddef>
#include <ostream>
#include <set>
#include <vector>

static_assert(sizeof(std::size_t) == 8, "quorvel needs 64-bit indices");

class Point {
  public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // Numbers of the clusters that contain the point, ascending; empty means noise.
    std::set<std::size_t> cluster_ids;
    // 0-based position in the order the source delivered the point.
    std::size_t index = 0;

    Point() = default;
    explicit Point(const std::vector<double>& v);
    Point(const std::vector<double>& v, const std::set<std::size_t>& ids);
    Point(double x, double y, double z) : x(x), y(y), z(z) {}
    Point(double x, double y, double z, const std::set<std::size_t>& ids)
        : x(x), y(y), z(z), cluster_ids(ids) {}
    Point(double x, double y, double z, std::size_t index) : x(x), y(y), z(z), index(index) {}
    Point(const Point&) = default;
    Point(Point&&) = default;

    // Assignment copies the coordinates only: the target keeps its cluster ids and index.
    Point& operator=(const Point& other) {
        x = other.x;
        y = other.y;
        z = other.z;
        return *this;
    }

    std::vector<double> as_vector() const { return {x, y, z}; }
    double squared_norm() const { return (x * x + y * y) + z * z; }
    double norm() const;

    bool operator==(const Point& o) const { return x == o.x && y == o.y && z == o.z; }
    Point operator+(const Point& o) const { return Point(x + o.x, y + o.y, z + o.z); }
    Point operator-(const Point& o) const { return Point(x - o.x, y - o.y, z - o.z); }
    double operator*(const Point& o) const { return x * o.x + y * o.y + z * o.z; }
    Point operator/(double c) const { return Point(x / c, y / c, z / c); }
};

inline Point operator*(const Point& p, double c) { return Point(p.x * c, p.y * c, p.z * c); }
inline Point operator*(double c, const Point& p) { return Point(p.x * c, p.y * c, p.z * c); }

std::ostream& operator<<(std::ostream& os, const Point& p);

class PointCloud : public std::vector<Point> {
  public:
    PointCloud() = default;

    // Whole-cloud assignment follows Point assignment where both clouds hold a point.
    PointCloud(const PointCloud&) = default;
    PointCloud(PointCloud&&) = default;
    PointCloud& operator=(const PointCloud& other);

    void set2d(bool is2d) { is2d_ = is2d; }
    bool is2d() const { return is2d_; }
    void setOrdered(bool ordered) { ordered_ = ordered; }
    bool isOrdered() const { return ordered_; }

  private:
    bool is2d_ = false;
    bool ordered_ = false;
};

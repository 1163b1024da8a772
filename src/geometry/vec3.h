// A position or direction in the cloud's space as three plain doubles, for the geometry of the
// steps after the cut (a Point also carries an index and labels, which these do not need).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "cloud/point.h"

constexpr double pi = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};

inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(double f, Vec3 a) { return {f * a.x, f * a.y, f * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double norm(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The direction of v; the zero vector for a zero v.
inline Vec3 unit(Vec3 v) {
    const double n = norm(v);
    return n > 0 ? Vec3{v.x / n, v.y / n, v.z / n} : Vec3{0, 0, 0};
}
// The angle between two unit vectors, in radians.
inline double angle(Vec3 a, Vec3 b) { return std::acos(std::max(-1.0, std::min(1.0, dot(a, b)))); }
inline Vec3 position(const PointCloud& cloud, std::size_t i) {
    return {cloud[i].x, cloud[i].y, cloud[i].z};
}
// Distance from p to the segment from a to b.
inline double segment_distance(Vec3 p, Vec3 a, Vec3 b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double len2 = dx * dx + dy * dy + dz * dz;
    double f = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / len2 : 0.0;
    f = std::max(0.0, std::min(1.0, f));
    const double ex = p.x - a.x - f * dx, ey = p.y - a.y - f * dy, ez = p.z - a.z - f * dz;
    return std::sqrt(ex * ex + ey * ey + ez * ez);
}

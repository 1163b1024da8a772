// How long a description of the cloud a set of curves gives: the measure by which the cover
// rule weighs its chosen cut against the cuts beside it.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/finder_options.h"
#include "geometry/euclidean_mst.h"

// What the measure needs to know of the cloud: its dimensions, the log volume of its box (no
// side taken narrower than options.thinnest_share of the longest) and log N; not informative
// for a cloud along one axis (or empty), which measures 0. It carries the options it was made
// with to the measures below.
struct DescriptionScale {
    bool informative = false;
    double dims = 2.0;
    double log_volume = 0.0;
    double log_n = 0.0;
    double least = 0.0;  // lengths below this count as this
    DescriptionOptions options;
};
DescriptionScale description_scale(const PointCloud& cloud, const DescriptionOptions& options);

// Nats for count points given as noise (or on a curve of fewer than three points), when
// count points of the cloud are so given.
double scattered_cost(std::size_t count, const DescriptionScale& scale);

// Nats per point for a place along a curve of the given length and an offset across it, a
// Gaussian whose mean square is mean_squared_offset, shared by the dims - 1 directions across.
double place_cost(double length, double mean_squared_offset, const DescriptionScale& scale);

// The mean squared offset of the points of a curve of at least three points (ascending cloud
// positions) from the line through each one's neighbours_per_point nearest neighbours on the
// curve; with a stride, of every stride-th of them only, their neighbours taken from all.
double neighbour_line_offset(const std::vector<std::size_t>& points, const PointCloud& cloud,
                             std::size_t neighbours_per_point, std::size_t stride = 1);

// Nats per point for a point's place along a curve of at least three points and its offset
// across it (without which curve it is on, nor the curve's own price): the length of its
// Euclidean tree (tree, as euclidean_mst gives it) and the offsets from the lines through
// each point's nearest neighbours on it (scale.options.line_neighbours).
double curve_place(const std::vector<std::size_t>& points, const std::vector<TreeEdge>& tree,
                   const PointCloud& cloud, const DescriptionScale& scale);

// Nats per point on a curve of count points (at least three) whose place costs place nats per
// point (curve_place): which curve it is on, and its place.
double curve_point_cost(std::size_t count, double place, const DescriptionScale& scale);

// Nats every curve costs besides its points: price_factor x dims x log(N).
double curve_price(const DescriptionScale& scale);

// Nats to describe every point of cloud given the curves (lists of ascending cloud positions; a
// point on several curves is described by the first). A noise point costs its place in the cloud's
// box; a curve's point costs which curve it is on, its place along the curve's length (the length
// of the Euclidean tree of the curve's points) and its offset across the curve, a Gaussian whose
// spread is the curve's own (offsets from the line through the point's six nearest neighbours on
// the curve, by default); each curve costs a fixed 2 x dims x log(N) besides
// (options.price_factor). Scaling the cloud adds the same amount to every set of curves, so
// comparisons are scale-free. A 2-D cloud (or one whose z spans less than options.thinnest_share of
// its longest side) is measured in two dimensions; a cloud along one axis, where no set of curves
// says more than another, measures 0.
double description_length(const std::vector<std::vector<std::size_t>>& curves,
                          const PointCloud& cloud, const DescriptionOptions& options);

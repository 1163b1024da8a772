// Nearest-neighbour distance statistics of a cloud: the point spacing dNN that lets lengths
// be given relative to the cloud.
#pragma once

#include <cstdint>
#include <vector>

#include "cloud/point.h"

// Appends, per point in cloud order, the mean squared distance to its k nearest other points
// (NaN when there are none). Throws std::invalid_argument for an empty cloud.
void compute_mean_square_distance(const PointCloud& cloud, std::vector<double>& msd,
                                  std::int32_t k);

// The (floor(n/4)+1)-th smallest squared nearest-neighbour distance; dNN is its square root.
// NaN for a single point; throws std::invalid_argument for an empty cloud.
double first_quartile(const PointCloud& cloud);

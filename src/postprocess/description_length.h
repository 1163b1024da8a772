// How long a description of the cloud a set of curves gives: the measure by which the cover
// rule weighs its chosen cut against the cuts beside it.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"

// Nats to describe every point of cloud given the curves (lists of ascending cloud positions;
// a point on several curves is described by the first). A noise point costs its place in the
// cloud's box; a curve's point costs which curve it is on, its place along the curve's length
// (the length of the Euclidean tree of the curve's points) and its offset across the curve, a
// Gaussian whose spread is the curve's own (offsets from the line through the point's six
// nearest neighbours on the curve); each curve costs a fixed 2 x dims x log(N) besides.
// Scaling the cloud adds the same amount to every set of curves, so comparisons are
// scale-free. A 2-D cloud (or one whose z is constant) is measured in two dimensions; a cloud
// along one axis, where no set of curves says more than another, measures 0.
double description_length(const std::vector<std::vector<std::size_t>>& curves,
                          const PointCloud& cloud);

// Curves that repeat another: a band of a few curves' width (a thick line drawn in pixels)
// can make two pieces, one along each edge, whose bands each take the whole band.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/finder_options.h"

// The curves (lists of ascending cloud positions) without each one that repeats a larger one
// kept before it: at least 90 % of its points lie on the larger curve, and at least 90 % of
// the larger curve's points lie within 3 of its spacings (median tree edges) of its own (the
// defaults of options). A
// curve that shares its points with a larger one reaching far beyond it (a stretch of one
// curve inside a curve that runs on along others) stays. The order is kept.
std::vector<std::vector<std::size_t>> drop_duplicate_curves(
    std::vector<std::vector<std::size_t>> curves, const PointCloud& cloud,
    const DuplicateOptions& options);

// Curves that chance made: in a noisy cloud some points line up, and a walk or a band along
// them gathers more. Such a curve describes its points no shorter than calling them noise.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/finder_options.h"

// The curves (lists of ascending cloud positions) without those whose dropping shortens the
// description of the cloud (as description_length measures it) by more than margin nats a point of
// the curve (options.margin), or would were the curve the only one on its points. A point is
// described by the first curve on it; without that curve, by the next, or as noise. The curve that
// saves most a point goes first, and the others are weighed again without it. Where none is left to
// drop so, the curves whose points alone would describe shorter as noise were all of them dropped
// go together, where together they save more than margin nats a point. In three dimensions a
// curve's offsets are also measured from a path along it, the longest path of its tree unless paths
// gives one (cloud positions in order along each curve), and the longer description counts. Curves
// of fewer than three points stay; the order is kept.
std::vector<std::vector<std::size_t>> drop_noise_curves(
    std::vector<std::vector<std::size_t>> curves, const PointCloud& cloud,
    const NoiseOptions& options, const DescriptionOptions& description,
    const std::vector<std::vector<std::size_t>>* paths = nullptr);

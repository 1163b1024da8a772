// How wide the curves of a cloud are against the spacing of their points. A curve sampled
// more densely than it is wide (a line drawn in thick strokes, a track recorded many times a
// jitter) comes out of the cover rule in short pieces: at the scale of its spacing it is a
// strip, not a curve. The front ends thin such clouds (cloud/thinning.h).
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/finder_options.h"

// How thick a curve is (with the defaults of options): for a sample of its points, the curve's
// points within ten spacings (the median edge of its Euclidean tree), their root mean square offset
// from their principal line per direction across, over their spacing along it (the length they
// spread over, taken as sqrt(12) times their root mean square offset along the line, over their
// count); the median of those where the line carries at least 75 % of their spread. A curve fewer
// than half of whose neighbourhoods lie so along a line (a piece of many tracks where they meet) is
// not measured. About the jitter across a curve over the spacing of its points along it: 0.1 to 0.5
// for curves sampled sparser than they are wide, 1.5 and more for strips. Of the curves of at least
// twelve points (lists of ascending cloud positions), the value of the curve that holds the middle
// point when the curves are ranked by it and each counts its points; 0 where no curve is so long.
// dims: 2 or 3, the dimensions the cloud is measured in.
// Of the sampled neighbourhoods of one curve (as curve_thickness measures them, within each of
// reaches, in the curve's spacings, in turn), the largest share that lies along a line, the
// reaches after the first tried only while the share stays under enough; NaN where none could
// be measured. Near 1 for a curve, near 0 for a piece of a blob, whose neighbourhoods spread
// every way.
double line_share_of(const std::vector<std::size_t>& points, const PointCloud& cloud, double dims,
                     const ThicknessOptions& options, const std::vector<double>& reaches,
                     double enough);

double curve_thickness(const std::vector<std::vector<std::size_t>>& curves, const PointCloud& cloud,
                       double dims, const ThicknessOptions& options);

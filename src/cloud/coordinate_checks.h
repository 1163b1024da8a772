// Coordinates whose form defeats the search for curves without making it fail: axes on
// scales so different that one of them is lost in the distances, and values too large for
// their doubles to tell nearby points apart. Sentences for the front ends to show.
#pragma once

#include <string>

#include "cloud/point.h"

// "[quorvel] warning: ..." when an axis spans less than a millionth of another (an axis that
// does not vary at all is flat, not lost); empty otherwise, and for coordinates beyond 1e150,
// which the run refuses.
std::string axis_scale_warning(const PointCloud& cloud);

// "[quorvel] ..." when the coordinates are so large against the cloud's extent that doubles
// hold them only in steps of more than a millionth of it, so that nearby points fall on the
// same values; empty otherwise. For a run refused for points that coincide.
std::string coordinate_precision_error(const PointCloud& cloud);

// Position smoothing: every point moves to the centroid of its input neighbourhood.
#pragma once

#include "cloud/point.h"

// r == 0 assigns cloud to smoothed. Otherwise appends one point per input point, in order,
// at the mean of the input points within distance r (bound included), with no cluster ids,
// the input point's index, and the input's ordered flag. The 2-D flag of smoothed is left
// as it was on that path. Throws std::invalid_argument for an empty cloud when r != 0.
void smoothen_cloud(const PointCloud& cloud, PointCloud& smoothed, double r);

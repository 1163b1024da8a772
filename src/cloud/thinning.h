// A thinned copy of a cloud: where points lie much closer together than the curves they
// sample are wide (a dense line whose jitter across it exceeds the spacing along it), the
// steps that look at neighbouring points see a two-dimensional strip, not a curve. Keeping
// one point of every small neighbourhood restores a spacing the curve's width allows.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"

struct ThinnedCloud {
    PointCloud cloud;                   // the kept points, in the order of the whole cloud
    std::vector<std::size_t> kept;      // their positions in the whole cloud, ascending
    std::vector<std::size_t> stand_in;  // for every point of the whole cloud, the position in
                                        // cloud of the kept point that stands for it
};

// Goes through the cloud in order and keeps each point that no kept point lies within radius
// of; a point not kept is stood in for by the first kept point within radius of it. In the
// copy every kept point lies at the mean of the points it stands for (itself among them):
// across a strip, towards its middle. A radius that is not above zero keeps every point where
// it is. The copy keeps the cloud's flags; its points' index fields hold their positions in
// the whole cloud.
ThinnedCloud thin_cloud(const PointCloud& cloud, double radius);

// Curves over positions in thinned.cloud as curves over the whole cloud: each takes every
// point whose stand-in it holds; ascending.
std::vector<std::vector<std::size_t>> spread_curves(
    const std::vector<std::vector<std::size_t>>& curves, const ThinnedCloud& thinned);

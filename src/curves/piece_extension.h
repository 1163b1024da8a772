// Curve-like pieces followed on through the cloud past their ends, as a tracker follows a
// track: where noise kept a stretch of a curve from being judged one curve, or a random gap
// cut it, the piece walks on through the free points that continue it.
#pragma once

#include <vector>

#include "cloud/point.h"
#include "curves/piece.h"
#include "geometry/cloud_index.h"

// Extends each piece's path at both ends, one point at a time, by the nearest point ahead
// that lies close to the path's continuation (its direction and turn at the end) and that no
// other piece holds, until no such point lies ahead or the walk meets the end of another
// piece running the same way. A path whose steps show points drawn at random along its curve
// also crosses the long gaps such sampling leaves, to a point no piece's points lie near. Each
// walk sees the pieces as they were before any walk (options.extension, options.path_end).
// index is over cloud.
void extend_pieces(std::vector<CoverPiece>& pieces, const PointCloud& cloud, CloudIndex& index,
                   const CoverOptions& options);

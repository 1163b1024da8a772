// Pieces that lie along the same stretch of one curve. A point sits in several triplets, and
// the cut can leave two clusters of one curve's triplets side by side; both give curve-like
// pieces that run along the same stretch instead of meeting end to end, so joining never
// pairs them, and the curve comes out twice, in two overlapping parts.
#pragma once

#include <vector>

#include "cloud/point.h"
#include "curves/piece.h"
#include "geometry/cloud_index.h"

// Merges curve-like pieces whose bands (as curve_bands draws them) share at least 10 points
// and at least 30 % of the smaller band (options.merging), when their points together are
// judged one curve; pairs that share most (as a share of the smaller band) go first, and a
// merged piece is paired afresh. Gives the bands of the pieces as they leave. index is over
// cloud.
std::vector<std::vector<std::size_t>> merge_overlapping(std::vector<CoverPiece>& pieces,
                                                        const PointCloud& cloud, CloudIndex& index,
                                                        const CoverOptions& options);

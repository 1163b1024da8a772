// The points of a curve: those that lie as near its smoothed path as the curve's own points
// typically do. Where curves cross or touch a point lies on several; a branch a piece took
// from another curve falls outside.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/piece.h"
#include "geometry/cloud_index.h"

// The points of one piece's band, ascending; a piece without a path keeps its points.
// nearest is scratch of cloud.size() infinities, left as it was given.
std::vector<std::size_t> curve_band(const CoverPiece& piece, const PointCloud& cloud,
                                    CloudIndex& index, std::vector<double>& nearest,
                                    const BandOptions& options = BandOptions());

// The points of each piece's band, ascending; a piece without a path keeps its points.
std::vector<std::vector<std::size_t>> curve_bands(const std::vector<CoverPiece>& pieces,
                                                  const PointCloud& cloud, CloudIndex& index,
                                                  const BandOptions& options);

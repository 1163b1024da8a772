// The finishing of a cut's curve-like pieces into curves: the steps that mend what the cut
// broke, in order.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/piece.h"

// The curves made of the curve-like pieces of the chosen cut: the stretches the pieces' bands
// leave out are judged on their own, every piece is followed on through the free points past
// its ends, pieces that continue one another are joined, pieces that run along the same
// stretch of one curve are merged, and each curve takes the points of its band.
std::vector<std::vector<std::size_t>> finish_curves(std::vector<CoverPiece> pieces,
                                                    const PointCloud& cloud,
                                                    const CoverOptions& options);

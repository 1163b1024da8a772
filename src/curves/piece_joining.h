// Curve-like pieces that continue one another end to end, joined into one curve.
#pragma once

#include <vector>

#include "cloud/point.h"
#include "curves/piece.h"
#include "geometry/cloud_index.h"

// Joins pieces whose ends meet and point the same way, straightest pairs first, as long as no
// two other ends lie on the stretch between them (ends running along it do not count for a
// pair that closely continues each other's line) and the union is still judged one curve,
// where two pieces at least a chord long may together turn faster than a cut's pieces may if
// they turn as an arc does; repeats until no pair joins. Points of no piece along the stretch
// between the two ends go into the union where it would otherwise split there and they leave
// no long gap. Across a stretch another piece runs through, the ends may stray and bend
// further, and the points along the stretch join the union; a long piece whose ends head
// towards each other across such a stretch is closed on itself along a circle.
// index is over cloud.
std::vector<CoverPiece> join_pieces(std::vector<CoverPiece> pieces, const PointCloud& cloud,
                                    CloudIndex& index, const CoverOptions& options);

// What the curve finder works on: a piece of a cluster's points, whether it looks like one
// curve and its path along the curve; the options every step shares (finder_options.h).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "curves/finder_options.h"
#include "curves/triplet_points.h"

// A piece of a point set after gap splitting, and whether it looks like one curve.
struct CoverPiece {
    std::vector<std::size_t> points;  // ascending cloud positions
    bool curve_like;
    std::vector<std::size_t> path;  // of a curve-like piece: its points along the curve
    double spacing = 0.0;           // median edge of the piece's tree
    // a curve-like piece whose points describe much longer as a curve than as noise: points
    // that line up by chance in dense noise; it does not count towards a cut's coverage
    bool chance = false;
};

// Whether split_and_judge found one curve-like piece: a union of pieces that still is one curve.
inline bool one_curve(const std::vector<CoverPiece>& judged) {
    return judged.size() == 1 && judged[0].curve_like;
}

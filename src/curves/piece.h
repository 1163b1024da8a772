// What the curve finder works on: a piece of a cluster's points, whether it looks like one
// curve and its path along the curve, and the options every step of finishing shares.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

using TripletPoints = std::vector<std::array<std::size_t, 3>>;

struct CoverOptions {
    std::size_t m = 5;       // fewest triplets of a cluster
    bool gap_given = false;  // split at gap instead of 12 times a cluster's median tree edge
    double gap = 0.0;
    // the cut's pieces are also followed on as tracks, and taken where they describe the cloud
    // shorter; off where only the finished curves are wanted
    bool tracks = true;
    // a piece may turn more sharply than the limit where it turns steadily, as an arc does: for
    // the unions of pieces that meet end to end, not for the pieces of a cut
    bool steady_turns = false;
};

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

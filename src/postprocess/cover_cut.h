// The "cover" choice of the cut: among nested cuts of one triplet dendrogram, the highest
// at which the pieces that look like single curves cover nearly as many points as at best.
// Every quantity is a ratio, so a scaled copy of a cloud gets the same curves.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "postprocess/description_length.h"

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

struct CoverResult {
    std::vector<std::vector<std::size_t>> curves;  // ascending cloud positions
    double t;                                      // the chosen cut; NaN when nothing was chosen
    std::vector<double> candidates;                // every cut tried, ascending
    std::vector<std::size_t> coverage;             // points on curve-like pieces at each
    std::size_t removed_clusters = 0;              // clusters under m triplets at the chosen cut
    // the curves the cut's pieces were finished into, before their tracks were weighed
    // against them (curves holds the ones taken), and whether the tracks were taken
    std::vector<std::vector<std::size_t>> finished;
    bool tracks = false;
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

// Splits the point set at gaps (edges of its Euclidean tree longer than the gap, pieces of
// at least m + 2 points kept unless nothing was split) and judges each piece; a piece that is
// curve-like only without a few points hanging off its tree far out comes without them.
std::vector<CoverPiece> split_and_judge(const std::vector<std::size_t>& points,
                                        const PointCloud& cloud, const CoverOptions& options);

// Whether split_and_judge found one curve-like piece: a union of pieces that still is one curve.
inline bool one_curve(const std::vector<CoverPiece>& judged) {
    return judged.size() == 1 && judged[0].curve_like;
}

// Whether a curve-like piece describes its points longer as a curve than as noise by more
// than 5 nats a point, the rest of the cloud taken for noise (scale, the cloud's
// description_scale): as noise a point costs its place in the cloud's box; on the piece, which
// curve it is on, its place along the piece's path and its offset across it, and its share of
// the curve's price. Points of noise that line up by chance.
bool chance_piece(const CoverPiece& piece, const PointCloud& cloud, const DescriptionScale& scale);

// The cut of the dendrogram over triplet_points.size() triplets, given as R's merge table
// (2(N - 1) ints, column by column) and its heights, chosen by the cover rule, with the
// curves finished as finish_curves does. The points named by the triplets must be positions
// in cloud.
CoverResult cover_cut(const TripletPoints& triplet_points, const int* merge, const double* height,
                      const PointCloud& cloud, const CoverOptions& options);

// The curves made of the curve-like pieces of the chosen cut: the stretches the pieces' bands
// leave out are judged on their own, every piece is followed on through the free points past
// its ends, pieces that continue one another are joined, pieces that run along the same
// stretch of one curve are merged, and each curve takes the points of its band.
std::vector<std::vector<std::size_t>> finish_curves(std::vector<CoverPiece> pieces,
                                                    const PointCloud& cloud,
                                                    const CoverOptions& options);

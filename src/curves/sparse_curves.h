// Short curves sampled more sparsely along than they lie apart (a particle's hits, one per
// detector layer; the few samples of a pen stroke), where the cover rule's scales in spacings
// see none: the clusters that persist in a dendrogram of triplets that reach along such curves,
// each fitted with a line or an arc, the pieces that continue one another joined, and each
// piece weighed against chance.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/persistent_clusters.h"
#include "curves/piece.h"

struct SparseOptions {
    PersistenceOptions persistence;
    // a point of a piece lies on its fit within this many of the fit's spreads; no point of
    // two joined pieces lies further off the union's fit than this many of the tighter one's
    double tube_spreads = 3.0;
    // two pieces continue one another where the fit of their union spreads at most this many
    // times as far as the tighter of the two
    double joined_spread = 2.0;
    // ends of other pieces looked at from each end, and within how many of the longer piece's
    // lengths
    std::size_t join_candidates = 8;
    double join_reach = 1.0;
    std::size_t join_rounds = 4;
    // the least spread a piece's fit is given, in its spacings along: points in an exact line
    // must not make every other point an outlier
    double spread_floor = 0.01;
    // A piece lines up beyond chance where fewer points as close to its fit than its own are
    // expected, from the points around it (within this many of its tube's radii), in
    // N^tests_exponent tries.
    double background_tubes = 8.0;
    double tests_exponent = 1.0;
};

struct SparseCurves {
    std::vector<std::vector<std::size_t>> curves;  // ascending cloud positions, each
    double significant_share = 0.0;                // of the cloud's points on pieces beyond chance
    // the middle, over the points of those pieces, of each piece's spread over its spacing
    // along; 1 where there is none
    double spread_per_spacing = 1.0;
};

SparseCurves sparse_curves(const TripletPoints& triplet_points, const int* merge,
                           const double* height, const PointCloud& cloud,
                           const SparseOptions& options);

// Short curves sampled more sparsely along than they lie apart (a particle's hits, one per
// detector layer; the few samples of a pen stroke), where the cover rule's scales in spacings
// see none: the clusters that persist in a dendrogram of triplets that reach along such curves,
// each fitted with a line or an arc, the pieces that continue one another joined, and each
// piece weighed against chance. A point the pieces share stays on those it lies about as close
// to as to its closest (SparseOptions::shared_spreads).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "cloud/point.h"
#include "curves/persistent_clusters.h"
#include "curves/piece.h"

struct SparseCurves {
    std::vector<std::vector<std::size_t>> curves;  // ascending cloud positions, each
    // of the cloud's points on pieces beyond chance, the pieces as joined (before shared points
    // go to the pieces they lie closest to)
    double significant_share = 0.0;
    // the middle, over the points of those pieces, of each piece's spread over its spacing
    // along; 1 where there is none
    double spread_per_spacing = 1.0;
};

// The short curves of the dendrogram over triplet_points.size() triplets (R's merge table and
// heights, as persistent_clusters takes them), with the knobs of options (finder_options.h).
// take, when given, is asked once the shares are known; where it declines, curves stays empty
// (the curves cost as much again as the judgement).
SparseCurves sparse_curves(const TripletPoints& triplet_points, const int* merge,
                           const double* height, const PointCloud& cloud,
                           const SparseOptions& options,
                           const std::function<bool(const SparseCurves&)>& take = {});

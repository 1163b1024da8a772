// The "cover" choice of the cut: among nested cuts of one triplet dendrogram, the highest
// at which the pieces that look like single curves cover nearly as many points as at best.
// Every quantity is a ratio, so a scaled copy of a cloud gets the same curves.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/piece.h"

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

// The cut of the dendrogram over triplet_points.size() triplets, given as R's merge table
// (2(N - 1) ints, column by column) and its heights, chosen by the cover rule, with the
// curves finished as finish_curves does. The points named by the triplets must be positions
// in cloud.
CoverResult cover_cut(const TripletPoints& triplet_points, const int* merge, const double* height,
                      const PointCloud& cloud, const CoverOptions& options);

// The cut at height t (>= 0) finished as cover_cut finishes the cut it chooses, without
// weighing the cuts beside it. A t within 0.1 % of a cut cover_cut would try (as its result's
// t, rounded to four digits, is) is that cut, so cover_cut's result at its own t comes out the
// same. candidates and coverage hold the cuts tried up to t.
CoverResult cover_cut_at(const TripletPoints& triplet_points, const int* merge,
                         const double* height, const PointCloud& cloud, const CoverOptions& options,
                         double t);

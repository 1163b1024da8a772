// The front ends' pipeline: one run up to the triplet dendrogram, kept, and cuts of it by
// rule, so that another cut needs neither the triplets' distances nor the clustering again.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "pipeline/parameters.h"
#include "postprocess/cover_cut.h"

// cover: the cover rule; jump: the jump in the merge heights; given: params.t.
enum class CutRule { cover, jump, given };

// The name a report gives a rule: "cover", "jump" or "given".
const char* cut_rule_name(CutRule rule);

struct TripletDendrogram {
    TripletPoints triplets;      // cloud positions of each triplet's three points
    std::vector<int> merge;      // R's hclust layout, 2(N - 1) ints, column by column
    std::vector<double> height;  // N - 1, ascending
};

// Everything before the cut: validation, dNN scaling, smoothing, triplets and clustering,
// as the specified driver does them; the cut's values are validated too.
// On success params holds the absolute lengths and dnn used; on failure it is unchanged.
TripletDendrogram build_triplet_dendrogram(const PointCloud& cloud, QuorvelParameters& params);

// The curves of a cut of dendrogram, with lists of cloud positions. params gives t, m and the
// gap splitting (is_dmax, dmax, dmax_dnn; dnn is computed when a relative dmax needs it and
// params.dnn is 0); on return it also holds t_used, tauto_used, tauto, the absolute dmax and
// removed_clusters. For the rules jump and given the result is the specified driver's for the
// same values; for cover a given dmax replaces the rule's own gap threshold. cover, when not
// null, receives the cover rule's candidates and coverage.
std::vector<std::vector<std::size_t>> cut_curves(const PointCloud& cloud,
                                                 const TripletDendrogram& dendrogram, CutRule rule,
                                                 QuorvelParameters& params,
                                                 CoverResult* cover = nullptr);

// Refuses (std::invalid_argument) a dendrogram whose tables do not fit together or name
// positions outside a cloud of cloud_size points.
void check_dendrogram(const TripletDendrogram& dendrogram, std::size_t cloud_size);

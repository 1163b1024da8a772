// The pipeline driver: one call finds the curves of a cloud, from validation to the final
// cluster group, and reports the values it used back into the parameter record.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "pipeline/parameters.h"

// Runs the whole pipeline on cloud and returns the curves as lists of cloud positions.
// Lengths flagged as relative are multiplied by dNN, the spacing of the input cloud. On
// success params is overwritten with the values used (absolute lengths, dnn, t_used,
// tauto_used, removed_clusters); on failure it is left as it was. cdist, when not null,
// receives the merge heights of the triplet dendrogram. Refusals are std::invalid_argument;
// errors of the stages pass through unchanged.
std::vector<std::vector<std::size_t>> quorvel(const PointCloud& cloud, QuorvelParameters& params,
                                              std::vector<double>* cdist);

// Writers of self-contained gnuplot scripts with inline data: a labelled cloud to the
// console, and a cloud with its smoothed copy to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cloud/point.h"

// 24-bit RGB colour 0xRRGGBB of curve number k.
std::uint32_t compute_cluster_colour(std::size_t k);

// Overwrites x, y and z of min and max with the bounding box of the cloud.
// An empty cloud has no box: throws std::invalid_argument and leaves min and max untouched.
void find_min_max_point(const PointCloud& cloud, Point& min, Point& max);

// Writes the script of the labelled cloud to host::console(): noise in red, one colour per
// cluster of groups; a cluster whose first point carries no id is titled with its own
// number. Throws std::invalid_argument for an empty cloud and std::out_of_range
// for an index outside the cloud, in both cases before anything is written.
void clusters_to_gnuplot(const PointCloud& cloud,
                         const std::vector<std::vector<std::size_t>>& groups);

// Writes the script comparing cloud and smoothed to fname (created or truncated). False, with
// one line on host::console(), when the file cannot be opened or written completely.
// Throws std::invalid_argument for an empty cloud before the file is touched; an empty
// smoothed cloud gives an empty block.
bool debug_gnuplot(const PointCloud& cloud, const PointCloud& smoothed, const char* fname);

// A cloud with its exact duplicates merged: repeats of a point (LiDAR returns, pixels of one
// place) put points at zero distance from each other, which the steps that measure spacing
// cannot use and which makes ties of every neighbour search. The work runs on one point per
// place, and every copy takes the labels of its point.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"

struct DistinctCloud {
    PointCloud cloud;                // one point per place, in the order of the places' first rows
    std::vector<std::size_t> first;  // of each point of cloud: the first row of its place
    std::vector<std::size_t> place;  // of every row of the whole cloud: its point in cloud
};

// Rows are one place when their three coordinates compare equal (0 and -0 too; a coordinate
// that is not a number makes a place of its own). The copy keeps the cloud's flags, and each
// point its first row's index field. O(n log n).
DistinctCloud distinct_points(const PointCloud& cloud);

// Lists of positions in distinct.cloud as lists of rows of the whole cloud, every point giving
// all the rows of its place; ascending.
std::vector<std::vector<std::size_t>> rows_of(const std::vector<std::vector<std::size_t>>& lists,
                                              const DistinctCloud& distinct);

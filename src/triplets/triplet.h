// A triplet: a centre point with two neighbours that lie nearly on a line with it, the
// elementary piece of curve that the clustering works on.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"

struct triplet {
    std::size_t first_index = 0;   // cloud position of A, the nearer neighbour
    std::size_t middle_index = 0;  // cloud position of the centre P
    std::size_t last_index = 0;    // cloud position of B
    Point centroid;                // centroid of A, P and B
    Point axis;                    // unit vector from P towards B
    double bend = 0.0;             // 1 - cos of the angle between P - A and B - P
};

// Appends, for every point in cloud order, its at most n straightest triplets (bend <= a)
// formed from its k nearest neighbours, straightest first. With skip_rungs, a triplet that
// runs across the line of the nearest neighbours of its centre and of both its other points
// (a rung between curves a few spacings apart, such as neighbouring turns of interleaved
// helices) is passed over for the next straightest. With chance_ranked, the pairs are ranked by
// how many as straight would be expected by chance among the neighbours as near as the farther
// of the two (the chance of the bend for directions at random, times the square of that
// neighbour's place in the list), so that a far pair wins over a near one only where it is
// much straighter: the neighbours along a curve sampled sparsely lie beyond those of other
// curves.
void generate_triplets(const PointCloud& cloud, std::vector<triplet>& triplets, std::size_t k,
                       std::size_t n, double a, bool skip_rungs = false,
                       bool chance_ranked = false);

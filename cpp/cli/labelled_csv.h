// The tool's CSV output: each coordinate exactly as the input wrote it, so that every row of
// the input comes back unchanged, followed by the numbers of the point's curves.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cloud/point.h"

// Two comment lines, the second naming the columns written (x, y, curveID or x, y, z,
// curveID), then one line per point: its coordinate texts (2 per point for a 2-D cloud,
// else 3, in cloud order), then its curve numbers joined by ';', or -1 for noise.
void write_labelled_csv(std::ostream& out, const PointCloud& cloud,
                        const std::vector<std::string>& coordinates);

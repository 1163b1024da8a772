// The tool's default output: a plain CSV that read.csv, pandas and data.table read as they
// are, each coordinate exactly as the input wrote it, curves numbered as in R.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cloud/point.h"

// One header line, x,y,curve or x,y,z,curve, then one line per point: its coordinate texts
// (2 per point for a 2-D cloud, else 3, in cloud order), then its curves numbered from 1
// joined by ';', or 0 for noise.
void write_curve_csv(std::ostream& out, const PointCloud& cloud,
                     const std::vector<std::string>& coordinates);

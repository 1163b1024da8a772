// Writers of point clouds as comma-separated text: labelled points to the console, bare
// coordinates to a file. Coordinates in fixed notation with six decimals.
#pragma once

#include "cloud/point.h"

// Writes the labelled cloud (curve ids joined by ';', -1 for noise) to host::console().
// The console's formatting flags are restored afterwards. An empty cloud gives the two
// header lines only.
void clusters_to_csv(const PointCloud& cloud);

// Writes the coordinates to fname (created or truncated). False, with one line on
// host::console(), when the file cannot be opened or written completely. An empty cloud
// gives the header only.
bool cloud_to_csv(const PointCloud& cloud, const char* fname);

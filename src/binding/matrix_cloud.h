// The point matrix R hands the native routines, as a cloud: three columns, x, y and z.
#pragma once

#include <Rcpp.h>

#include "cloud/point.h"

// Refuses (std::invalid_argument) a matrix with rows but fewer than three columns.
PointCloud cloud_from_matrix(const Rcpp::NumericMatrix& M, bool ordered);

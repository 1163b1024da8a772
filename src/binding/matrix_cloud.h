// The point matrix R hands the native routines, as a cloud (three columns, x, y and z), and
// the cloud's curves handed back.
#pragma once

#include <Rcpp.h>

#include "cloud/point.h"

// Refuses (std::invalid_argument) a matrix with rows but fewer than three columns.
PointCloud cloud_from_matrix(const Rcpp::NumericMatrix& M, bool ordered);

// The curves of every point as R's list of integer vectors, curves numbered from 1.
Rcpp::List labels_of(const PointCloud& cloud);

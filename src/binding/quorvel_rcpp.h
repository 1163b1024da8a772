// The R entry of the library: a point matrix and fifteen scalars in, the labels of every
// point, the parameter report and the merge heights out.
#pragma once

#include <string>

#include <Rcpp.h>

// Rows of M are points (columns x, y, z; further columns are ignored). Returns the list
// "labels" (1-based curve numbers per point, integer(0) for noise), "params" (values given
// and used) and "cdist" (merge heights). Refusals are thrown as std::invalid_argument.
Rcpp::List quorvel_rcpp(Rcpp::NumericMatrix M, double r, bool r_dnn, int k, int n, double a,
                        double s, bool s_dnn, double t, bool tauto, double dmax, bool dmax_dnn,
                        bool is_dmax, std::string linkage, int m, bool ordered);

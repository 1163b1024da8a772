// The filter kernel the triplet single linkage runs with, for R: its name as one string, so
// that figures from different machines can be told apart.
#include <Rcpp.h>

#include "hclust/triplet_stage/perpendicular_filter.h"

RcppExport SEXP _quorvel_simd_kernel() {
    BEGIN_RCPP
    return Rcpp::wrap(std::string(filter_kernel_name(chosen_filter_kernel())));
    END_RCPP
}

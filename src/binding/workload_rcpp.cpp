// The workload warning for R: asked before the run, so that the front end can show it while
// the user can still interrupt.
#include <Rcpp.h>

#include <cstddef>

#include "pipeline/parameters.h"
#include "pipeline/workload.h"

RcppExport SEXP _quorvel_workload_warning(SEXP pointsSEXP, SEXP kSEXP, SEXP nSEXP) {
    BEGIN_RCPP
    QuorvelParameters params;
    params.k = static_cast<std::size_t>(Rcpp::as<int>(kSEXP));
    params.n = static_cast<std::size_t>(Rcpp::as<int>(nSEXP));
    return Rcpp::wrap(
        workload_warning(static_cast<std::size_t>(Rcpp::as<double>(pointsSEXP)), params));
    END_RCPP
}

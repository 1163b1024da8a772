// Progress in the R build: the driver's stage reports go to an R function that the package's
// R code installs for the length of one call, and to nothing when none is installed.
#include <stdexcept>

#include <Rcpp.h>

#include "hclust/parallel/threads.h"
#include "host.h"

namespace {

// Kept from R's garbage collector while installed.
SEXP listener = R_NilValue;

}  // namespace

namespace host {

void progress(int done, int total, const char* next_stage) {
    if (listener == R_NilValue || QuietProgress::active()) return;
#ifdef _OPENMP
    // R must not be entered from a worker thread; the driver never reports from one.
    if (omp_in_parallel()) return;
#endif
    Rcpp::Function report(listener);
    report(done, total, next_stage);
}

}  // namespace host

// Installs `fn` (a function of done, total and the next stage's name, or NULL for none) and
// returns the listener it replaces, so that the caller can put it back.
RcppExport SEXP _quorvel_set_progress(SEXP fn) {
    BEGIN_RCPP
    if (fn != R_NilValue && !Rf_isFunction(fn))
        throw std::invalid_argument("[quorvel] a progress listener must be a function or NULL");
    Rcpp::RObject previous(listener);
    if (fn != R_NilValue) R_PreserveObject(fn);
    if (listener != R_NilValue) R_ReleaseObject(listener);
    listener = fn;
    return previous;
    END_RCPP
}

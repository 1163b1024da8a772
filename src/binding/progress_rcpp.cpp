// Progress in the R build: the driver's stage reports go to an R function that the package's
// R code installs for the length of one call, and to nothing when none is installed.
#include <stdexcept>
#include <string>

#include <Rcpp.h>

#include "host.h"
#include "parallel/threads.h"
#include "timing/stage_clock.h"

namespace {

// Kept from R's garbage collector while installed.
SEXP listener = R_NilValue;

// The stage last announced, which reports within a stage count from.
int stage_done = 0;
int stage_total = 0;
std::string stage_name;

bool reporting() {
    if (listener == R_NilValue || host::QuietProgress::active()) return false;
#ifdef _OPENMP
    // R must not be entered from a worker thread; the driver never reports from one.
    if (omp_in_parallel()) return false;
#endif
    return true;
}

}  // namespace

namespace host {

void progress(int done, int total, const char* next_stage) {
    if (!reporting()) return;
    stage_done = done;
    stage_total = total;
    stage_name = next_stage;
    Rcpp::Function report(listener);
    report(done, total, next_stage);
}

// Beside the stage's own reports, as a fraction of a stage more and the stage's name with
// what it does now.
void progress_within(double fraction, const char* doing) {
    if (!reporting() || stage_total == 0 || stage_done >= stage_total) return;
    const double part = fraction < 0 ? 0.0 : fraction > 1 ? 1.0 : fraction;
    Rcpp::Function report(listener);
    report(static_cast<double>(stage_done) + part, stage_total, stage_name + ": " + doing);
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
    stage_total = 0;
    return previous;
    END_RCPP
}

// Starts the stage clock (on = TRUE; returns NULL) or stops it (FALSE) and returns the seconds
// of each stage timed since it started, as a data frame of stage and seconds.
RcppExport SEXP _quorvel_stage_times(SEXP on) {
    BEGIN_RCPP
    if (Rcpp::as<bool>(on)) {
        stage_clock::start();
        return R_NilValue;
    }
    const auto times = stage_clock::stop();
    Rcpp::CharacterVector stage(times.size());
    Rcpp::NumericVector seconds(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        stage[i] = times[i].first;
        seconds[i] = times[i].second;
    }
    return Rcpp::DataFrame::create(Rcpp::Named("stage") = stage, Rcpp::Named("seconds") = seconds,
                                   Rcpp::Named("stringsAsFactors") = false);
    END_RCPP
}

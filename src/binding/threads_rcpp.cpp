// The number of OpenMP threads from R, so that one call can use fewer (or more) threads than
// the session's default and put the default back afterwards.
#include <stdexcept>

#include <Rcpp.h>

#include "parallel/thread_room.h"
#include "parallel/threads.h"

// Returns the number of threads a parallel region may use now; when `n` is a number, sets
// it first (so the value returned is the one replaced). Without OpenMP, or in a forked
// child: always 1.
RcppExport SEXP _quorvel_omp_threads(SEXP n) {
    BEGIN_RCPP
    const int before = max_threads();
#ifdef _OPENMP
    // A forked child runs on one thread whatever is asked (see parallel/threads.h).
    if (n != R_NilValue && !in_forked_child()) {
        const int wanted = Rcpp::as<int>(n);
        if (wanted < 1) throw std::invalid_argument("[quorvel] the number of threads must be >= 1");
        omp_set_num_threads(wanted);
    }
#else
    (void)n;
#endif
    return Rcpp::wrap(before);
    END_RCPP
}

// The most threads a call may ask for, and the note on the last team the memory cut (empty
// when none), which the front end shows once the call is over.
RcppExport SEXP _quorvel_thread_limits() {
    BEGIN_RCPP
    return Rcpp::List::create(Rcpp::Named("most") = most_threads_asked(),
                              Rcpp::Named("note") = take_thread_note());
    END_RCPP
}

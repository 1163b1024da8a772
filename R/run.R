# How the front end runs a native routine: with the threads asked for, progress when wanted,
# and its errors as quorvel errors carrying the user's call.

omp_threads <- function(n = NULL) .Call(`_quorvel_omp_threads`, n)

# NULL keeps the session's number of OpenMP threads (all cores, unless OMP_NUM_THREADS or
# OMP_THREAD_LIMIT say otherwise); a count holds for this call only.
with_threads <- function(expr, threads) {
    if (is.null(threads)) return(expr)
    old <- omp_threads(as.integer(threads))
    on.exit(omp_threads(old))
    expr
}

run_native <- function(expr, call, threads = NULL, progress = FALSE) {
    with_native_errors(with_threads(with_stage_progress(expr, progress), threads), call)
}

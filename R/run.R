# How the front end runs a native routine: with the threads asked for, progress when wanted,
# and its errors as quorvel errors carrying the user's call.

omp_threads <- function(n = NULL) .Call(`_quorvel_omp_threads`, n)

# The most threads a call may ask for, and the note on a team the memory room made smaller
# since the last look (read once, then cleared).
thread_limits <- function() .Call(`_quorvel_thread_limits`)

# A count beyond four per core only adds stacks (and at a few thousand the OpenMP runtime
# ends the process), so it is refused.
check_threads <- function(threads, call) {
    if (is.null(threads)) return(invisible())
    check_count(threads, "threads", call)
    most <- thread_limits()$most
    if (threads > most)
        argument_error(sprintf("`threads` must be at most %d (four per core, at least 8), not %s",
                               most, describe(threads)), call)
}

# NULL keeps the session's number of OpenMP threads (all cores, unless OMP_NUM_THREADS or
# OMP_THREAD_LIMIT say otherwise); a count holds for this call only.
with_threads <- function(expr, threads) {
    if (is.null(threads)) return(expr)
    old <- omp_threads(as.integer(threads))
    on.exit(omp_threads(old))
    expr
}

run_native <- function(expr, call, threads = NULL, progress = FALSE) {
    thread_limits()  # a note left by an earlier call is not this one's
    value <- with_native_errors(with_threads(with_stage_progress(expr, progress), threads), call)
    note <- thread_limits()$note
    if (nzchar(note))
        message(structure(class = c("quorvel_threads_message", "message", "condition"),
                          list(message = paste0(sub("^\\[quorvel\\] note: ", "", note), "\n"),
                               call = NULL)))
    value
}

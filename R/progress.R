# Progress of a long call through progressr: the native driver reports each boundary between
# its stages to an R function installed for the length of the call, which turns the reports
# into progressr updates. progressr decides where, or whether, they are shown.

set_progress_listener <- function(fn) .Call(`_quorvel_set_progress`, fn)

# Evaluates `expr` with the stage reports of native calls shown as progress, when `progress`
# is TRUE and progressr is installed; with no listener at all otherwise.
with_stage_progress <- function(expr, progress) {
    if (!progress || !requireNamespace("progressr", quietly = TRUE)) {
        old <- set_progress_listener(NULL)
        on.exit(set_progress_listener(old))
        return(expr)
    }
    run <- function() {
        p <- NULL
        reached <- 0L
        frame <- environment()
        old <- set_progress_listener(function(done, total, stage) {
            # Made at the first report, which gives the number of stages; it belongs to
            # run(), so that it ends with the call and not with this report.
            if (is.null(p)) p <<- progressr::progressor(steps = total, envir = frame)
            p(message = stage, amount = done - reached)
            reached <<- done
        })
        on.exit(set_progress_listener(old))
        expr
    }
    if (show_bar_here()) progressr::with_progress(run(), enable = TRUE) else run()
}

# progressr leaves the display to the user: progressr::handlers(global = TRUE) or a
# with_progress() around the call. In an interactive session where the user has set up
# neither, the call shows progressr's default bar itself; in batch use nothing is shown.
show_bar_here <- function() {
    interactive() && !isTRUE(progressr::handlers(global = NA)) && !inside_with_progress()
}

inside_with_progress <- function() {
    for (i in rev(seq_len(sys.nframe())))
        if (identical(sys.function(i), progressr::with_progress)) return(TRUE)
    FALSE
}

# The stage clock, for benchmarks: stage_times(TRUE) starts it, stage_times(FALSE) stops it and
# gives the wall seconds of each stage of the native calls since (a data frame of stage and
# seconds, in the order the stages first ran).
stage_times <- function(on) .Call(`_quorvel_stage_times`, isTRUE(on))

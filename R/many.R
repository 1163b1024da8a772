# Many clouds (one per event, scan tile, ...) on the workers of the session's future plan, or
# one after the other when future.apply is not installed. Each cloud is found exactly as a
# call of quorvel() would find it, so the labels do not depend on the plan.

quorvel_many <- function(clouds, ..., threads = 1, progress = interactive()) {
    call <- sys.call()
    if (missing(clouds)) argument_error("`clouds` (a list of point clouds) is missing", call)
    if (is.data.frame(clouds) || !is.list(clouds))
        argument_error(sprintf("`clouds` must be a list of point matrices or data frames, not %s",
                               describe(clouds)), call)
    check_threads(threads, call)
    check_flag(progress, "progress", call)
    args <- list(...)
    if (length(args) && (is.null(names(args)) || any(names(args) == "")))
        argument_error("the arguments in `...` must be named, as in quorvel_many(clouds, t = 2)", call)
    if (any(names(args) %in% c("x", "threads", "progress")))
        argument_error("`...` must not hold `x`, `threads` or `progress`", call)

    parallel <- requireNamespace("future.apply", quietly = TRUE)
    track <- progress && requireNamespace("progressr", quietly = TRUE)
    run <- function() {
        step <- if (track) progressr::progressor(steps = length(clouds)) else NULL
        worker <- many_worker(args, threads, .libPaths(), step)
        # No random numbers are drawn: no seeds for the workers.
        if (parallel) future.apply::future_lapply(clouds, worker, future.seed = NULL)
        else lapply(clouds, worker)
    }
    results <- if (track && show_bar_here()) progressr::with_progress(run(), enable = TRUE) else run()

    for (i in seq_along(results)) {
        if (!inherits(results[[i]], "quorvel_many_failure")) next
        e <- results[[i]]$error
        name <- names(clouds)[i]
        where <- if (is.null(name) || name == "") sprintf("cloud %d", i)
                 else sprintf("cloud %d (\"%s\")", i, name)
        stop(quorvel_condition(paste0(where, ": ", conditionMessage(e)), call,
                               setdiff(class(e), c("quorvel_error", "error", "condition")),
                               parent = e))
    }
    names(results) <- names(clouds)
    results
}

# The function each worker runs on one cloud. It lives in an environment of its own, not the
# package's namespace: a worker process must first be told where the package is installed
# (the calling session's library paths) before it can load it. An error comes back as a
# value, so that the caller can say which cloud failed; `step` (a progressor, or NULL) counts
# the clouds done.
many_worker <- function(args, threads, libraries, step) {
    env <- new.env(parent = baseenv())
    env$args <- args
    env$threads <- threads
    env$libraries <- libraries
    env$step <- step
    fun <- function(cloud) {
        missing <- setdiff(libraries, .libPaths())
        if (length(missing)) .libPaths(c(.libPaths(), missing))
        quorvel <- getExportedValue("quorvel", "quorvel")
        out <- tryCatch(
            do.call("quorvel", c(list(quote(cloud)), args, list(threads = threads, progress = FALSE))),
            error = function(e) structure(list(error = e), class = "quorvel_many_failure"))
        if (!is.null(step)) step()
        out
    }
    environment(fun) <- env
    fun
}

# Many clouds (one per event, scan tile, ...) on the workers of the session's future plan, or
# one after the other when future is not installed. Each cloud is found exactly as a call of
# quorvel() would find it, so the labels do not depend on the plan. One bad cloud, or one
# worker that dies, costs only its own result.

quorvel_many <- function(clouds, ..., errors = c("keep", "stop"), threads = 1,
                         progress = interactive()) {
    call <- sys.call()
    if (missing(clouds)) argument_error("`clouds` (a list of point clouds) is missing", call)
    if (is.data.frame(clouds) || !is.list(clouds))
        argument_error(sprintf("`clouds` must be a list of point matrices or data frames, not %s",
                               describe(clouds)), call)
    errors <- if (missing(errors)) "keep" else check_errors(errors, call)
    check_threads(threads, call)
    check_flag(progress, "progress", call)
    args <- list(...)
    if (length(args) && (is.null(names(args)) || any(names(args) == "")))
        argument_error("the arguments in `...` must be named, as in quorvel_many(clouds, t = 2)", call)
    if (any(names(args) %in% c("x", "threads", "progress")))
        argument_error("`...` must not hold `x`, `threads` or `progress`", call)

    # The library this package was loaded from comes first on the workers, so that they load
    # this very installation, also one loaded with library(lib.loc = ).
    libraries <- unique(c(dirname(getNamespaceInfo("quorvel", "path")), .libPaths()))
    track <- progress && requireNamespace("progressr", quietly = TRUE)
    run <- function() {
        step <- if (track) progressr::progressor(steps = length(clouds)) else NULL
        many_run(clouds, many_worker(args, threads, libraries, step))
    }
    results <- if (track && show_bar_here()) progressr::with_progress(run(), enable = TRUE) else run()

    failed <- integer(0)
    for (i in seq_along(results)) {
        if (!inherits(results[[i]], "quorvel_many_failure")) next
        results[i] <- list(cloud_error(results[[i]]$error, i, names(clouds)[i], call))
        if (errors == "stop") stop(results[[i]])
        failed <- c(failed, i)
    }
    names(results) <- names(clouds)
    if (length(failed)) {
        first <- conditionMessage(results[[failed[1]]])
        warning(structure(
            class = c("quorvel_many_warning", "quorvel_warning", "warning", "condition"),
            list(message = sprintf("%d of %d clouds failed and hold their error instead of a result; the first: %s",
                                   length(failed), length(results), first),
                 call = call, failed = failed)))
    }
    results
}

check_errors <- function(value, call) {
    if (!is.character(value) || length(value) != 1L || is.na(value) || !value %in% c("keep", "stop"))
        argument_error(sprintf("`errors` must be \"keep\" or \"stop\", not %s", describe(value)), call)
    value
}

# The error of cloud `index` as quorvel_many() returns or signals it: its message led by the
# cloud's number and name, its own classes kept, and the cloud's index and name as fields.
cloud_error <- function(e, index, name, call) {
    where <- if (is.null(name) || is.na(name) || name == "") sprintf("cloud %d", index)
             else sprintf("cloud %d (\"%s\")", index, name)
    own <- setdiff(class(e), c("quorvel_error", "error", "condition"))
    structure(class = c(own, "quorvel_cloud_error", "quorvel_error", "error", "condition"),
              list(message = paste0(where, ": ", conditionMessage(e)), call = call, parent = e,
                   index = index, name = if (is.null(name) || is.na(name)) "" else name))
}

# worker(cloud) for every cloud: one future each where the future package is there (on the
# session's plan), else in this session. A worker that dies takes only its cloud with it:
# the plan's workers are started again and the clouds whose futures failed are tried once
# more, one at a time, so that a cloud that kills its worker again fails alone.
many_run <- function(clouds, worker) {
    if (!requireNamespace("future", quietly = TRUE)) return(lapply(clouds, worker))
    # future gives a function global the future's own environment: what the worker's
    # environment holds goes along as globals beside it
    own <- as.list(environment(worker), all.names = TRUE)
    failure <- function(e) structure(list(error = e), class = "quorvel_many_failure")
    launch <- function(i) tryCatch(
        # no random numbers are drawn: no seeds for the workers
        future::future(quote(worker(cloud)), substitute = FALSE,
                       globals = c(own, list(worker = worker, cloud = clouds[[i]])),
                       packages = character(0), seed = NULL, label = sprintf("quorvel-%d", i)),
        error = failure)
    collect <- function(f) if (inherits(f, "quorvel_many_failure")) f
                           else tryCatch(future::value(f), error = failure)
    lost <- function(r) inherits(r, "quorvel_many_failure") && inherits(r$error, "FutureError")

    futures <- lapply(seq_along(clouds), launch)
    results <- lapply(futures, collect)
    again <- which(vapply(results, lost, logical(1)))
    restart <- length(again) > 0L
    for (i in again) {
        if (restart) {
            current <- future::plan("list")
            future::plan(current, .skip = FALSE)
        }
        results[i] <- list(collect(launch(i)))
        restart <- lost(results[[i]])
    }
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
    env$step <- if (is.null(step)) function() NULL else step
    fun <- function(cloud) {
        out <- tryCatch({
            if (!isNamespaceLoaded("quorvel")) .libPaths(unique(c(libraries, .libPaths())))
            quorvel <- getExportedValue("quorvel", "quorvel")
            do.call("quorvel", c(list(quote(cloud)), args, list(threads = threads, progress = FALSE)))
        }, error = function(e) structure(list(error = e), class = "quorvel_many_failure"))
        step()
        out
    }
    environment(fun) <- env
    fun
}

# quorvel_many(): many clouds, serially or on the workers of a future plan, with the labels
# of separate quorvel() calls.

clouds <- function() {
    base <- crossing_cloud()$points
    list(first = base, shifted = base + 100, rotated = base[, 2:1])
}

test_that("the results are those of separate quorvel() calls, named as the clouds", {
    cl <- clouds()
    res <- quorvel_many(cl, t = 1)
    expect_named(res, names(cl))
    for (name in names(cl)) {
        expect_s3_class(res[[name]], "quorvel")
        expect_identical(res[[name]]$labels, quorvel(cl[[name]], t = 1)$labels)
    }
    expect_identical(quorvel_many(list()), list())
})

test_that("a failed cloud holds its error, named and counted, and the others their results", {
    cl <- c(clouds()[1], list(oops = "oops"), clouds()[2])
    cl$shifted <- cl$shifted[1, , drop = FALSE]
    warned <- NULL
    res <- withCallingHandlers(quorvel_many(cl, t = 1),
                               quorvel_many_warning = function(w) {
                                   warned <<- w
                                   invokeRestart("muffleWarning")
                               })
    expect_named(res, names(cl))
    expect_identical(res$first$labels, quorvel(cl$first, t = 1)$labels)
    expect_identical(warned$failed, 2:3)
    expect_match(conditionMessage(warned), "^2 of 3 clouds failed")
    for (case in list(list(2L, "oops", "quorvel_argument_error", "`x` must be a numeric matrix"),
                      list(3L, "shifted", "quorvel_error", "at least two points"))) {
        e <- res[[case[[1]]]]
        expect_s3_class(e, c("quorvel_cloud_error", case[[3]]))
        expect_identical(e$index, case[[1]])
        expect_identical(e$name, case[[2]])
        expect_match(conditionMessage(e), sprintf("cloud %d (\"%s\"): %s", case[[1]], case[[2]], case[[4]]),
                     fixed = TRUE)
    }
    # errors = "stop": the first failure ends the call
    err <- tryCatch(quorvel_many(cl, t = 1, errors = "stop"), error = identity)
    expect_s3_class(err, "quorvel_argument_error")
    expect_match(conditionMessage(err), "cloud 2 (\"oops\"): `x` must be", fixed = TRUE)
    expect_identical(conditionCall(err), quote(quorvel_many(cl, t = 1, errors = "stop")))
    expect_error(quorvel_many(cl, errors = "ignore"), class = "quorvel_argument_error",
                 "`errors` must be \"keep\" or \"stop\"")
})

test_that("bad arguments are refused", {
    err <- tryCatch(quorvel_many(clouds(), n = 30, errors = "stop"), error = identity)
    expect_s3_class(err, "quorvel_argument_error")
    expect_match(conditionMessage(err), "cloud 1 (\"first\"): `n` cannot be larger than `k`", fixed = TRUE)
    expect_error(quorvel_many(clouds()[[1]]), class = "quorvel_argument_error")
    expect_error(quorvel_many(), class = "quorvel_argument_error")
    expect_error(quorvel_many(clouds(), 2), class = "quorvel_argument_error")
    expect_error(quorvel_many(clouds(), threads = 0), class = "quorvel_argument_error")
})

test_that("each cloud runs on one thread unless asked, and progress counts the clouds", {
    skip_if_not_installed("progressr")
    seen <- new.env()
    seen$threads <- integer(0)
    trace("curves_run", bquote(assign("threads", c(.(seen)$threads, quorvel:::omp_threads()),
                                        envir = .(seen))),
          where = asNamespace("quorvel"), print = FALSE)
    on.exit(untrace("curves_run", where = asNamespace("quorvel")))
    old <- options(progressr.enable = TRUE)
    on.exit(options(old), add = TRUE)
    steps <- 0
    withCallingHandlers(quorvel_many(clouds(), t = 1, progress = TRUE),
                        progression = function(p) if (identical(p$type, "update"))
                            steps <<- steps + p$amount)
    expect_identical(seen$threads, c(1L, 1L, 1L))
    expect_identical(steps, 3)
    seen$threads <- integer(0)
    quorvel_many(clouds()[1], t = 1, threads = 2)
    expect_identical(seen$threads, min(2L, quorvel:::omp_threads()))
})

test_that("a multisession plan gives the labels of a serial run", {
    skip_on_cran()
    skip_if_not_installed("future")
    skip_if_not_installed("future.apply")
    cl <- clouds()
    serial <- lapply(quorvel_many(cl, t = 1), `[[`, "labels")
    old <- future::plan(future::multisession, workers = 2)
    on.exit(future::plan(old))
    parallel <- lapply(quorvel_many(cl, t = 1), `[[`, "labels")
    expect_identical(parallel, serial)
})

test_that("a worker that dies costs only its own cloud", {
    skip_on_cran()
    skip_if_not_installed("future")
    old <- future::plan(future::multisession, workers = 2)
    on.exit(future::plan(old))
    # stands for a cloud whose run ends its worker process (killed, out of memory)
    worker <- function(cloud) if (identical(cloud, "die")) tools::pskill(Sys.getpid(), 9) else sum(cloud)
    environment(worker) <- new.env(parent = baseenv())
    res <- quorvel:::many_run(list(1, "die", 3, 4, 5, 6), worker)
    expect_identical(res[-2], as.list(c(1, 3, 4, 5, 6)))
    expect_s3_class(res[[2]]$error, "FutureError")
    # the plan's workers serve the next call
    expect_identical(quorvel:::many_run(list(7, 8, 9), worker), list(7, 8, 9))
})

test_that("workers find the package where it was loaded from, also outside the library paths", {
    skip_on_cran()
    skip_if_not_installed("future")
    # a session that knows the package only by library(lib.loc = ) on a multisession plan
    library_dir <- dirname(system.file(package = "quorvel"))
    script <- tempfile(fileext = ".R")
    on.exit(unlink(script))
    writeLines(c(
        sprintf("library(quorvel, lib.loc = %s)", deparse(library_dir)),
        "x <- read.csv(system.file('extdata', 'crossing-lines.csv', package = 'quorvel'))",
        "future::plan(future::multisession, workers = 2)",
        "res <- quorvel_many(list(a = x, b = x + 1), t = 1)",
        "cat('RESULTS:', vapply(res, function(r) class(r)[1], ''), '\\n')"), script)
    others <- setdiff(.libPaths(), library_dir)
    out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = TRUE,
                   env = c(sprintf("R_LIBS=%s", paste(others, collapse = ":")), "R_LIBS_USER=NULL"))
    expect_match(paste(out, collapse = "\n"), "RESULTS: quorvel quorvel", fixed = TRUE)
})

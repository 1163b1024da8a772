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

test_that("a failing cloud is named in the error, and bad arguments are refused", {
    cl <- clouds()
    cl$shifted <- cl$shifted[1, , drop = FALSE]
    err <- tryCatch(quorvel_many(cl, t = 1), error = identity)
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), "cloud 2 (\"shifted\"): at least two points", fixed = TRUE)
    expect_identical(conditionCall(err), quote(quorvel_many(cl, t = 1)))
    err <- tryCatch(quorvel_many(clouds(), n = 30), error = identity)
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

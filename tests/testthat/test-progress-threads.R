# Progress through progressr at the driver's stage boundaries, and a thread count for one
# call that is put back afterwards.

cloud <- crossing_cloud()
x <- cloud$points

# The progress updates a call signals: their messages and amounts.
progressions <- function(expr) {
    seen <- list()
    withCallingHandlers(expr, progression = function(p) {
        if (!identical(p$type, "update")) return()
        seen[[length(seen) + 1L]] <<- list(message = paste(conditionMessage(p), collapse = ""),
                                          amount = p$amount)
    })
    seen
}

test_that("a call reports its stages to progressr, and only when asked", {
    skip_if_not_installed("progressr")
    old <- options(progressr.enable = TRUE)
    on.exit(options(old))
    seen <- progressions(res <- quorvel(x, t = 1, progress = TRUE))
    messages <- vapply(seen, `[[`, character(1), "message")
    expect_identical(setdiff(messages, ""),
                     c("smoothing", "forming triplets", "clustering triplets",
                       "mapping curves to points", "done"))
    # a hundred steps a stage
    expect_identical(sum(vapply(seen, function(s) as.numeric(s$amount), numeric(1))), 400)
    expect_identical(res$labels, quorvel(x, t = 1, progress = FALSE)$labels)
    expect_length(progressions(quorvel(x, t = 1, progress = FALSE)), 0)
    # nothing reaches standard output, and the listener is gone after the call
    expect_identical(capture.output(res <- quorvel(x, t = 1, progress = TRUE)), character(0))
    expect_null(quorvel:::set_progress_listener(NULL))
    expect_error(quorvel(x * 1e300, progress = TRUE), class = "quorvel_error")
    expect_null(quorvel:::set_progress_listener(NULL))
})

test_that("the cover rule reports its steps within its stage, and the bar names them", {
    skip_if_not_installed("progressr")
    old <- options(progressr.enable = TRUE)
    on.exit(options(old))
    seen <- progressions(res <- quorvel(x, progress = TRUE))
    messages <- vapply(seen, `[[`, character(1), "message")
    amounts <- vapply(seen, function(s) as.numeric(s$amount), numeric(1))
    cuts <- length(res$cover$t)
    expect_identical(messages[messages != ""],
                     c("smoothing", "forming triplets", "clustering triplets", "cover rule",
                       sprintf("cover rule: cut %d of %d", seq_len(cuts), cuts),
                       "cover rule: finishing the pieces", "cover rule: following the pieces as tracks",
                       "done"))
    expect_true(all(amounts >= 0 & amounts == round(amounts)))
    expect_identical(sum(amounts), 400)
    # the cover rule's steps move the bar: more than one update between its stage and the end
    within <- amounts[grepl("^cover rule: ", messages)]
    expect_gt(sum(within > 0), 10L)
    # the text bar quorvel shows when the user chose no handlers
    file <- tempfile()
    out <- file(file, "w")
    progressr::with_progress(quorvel(x, progress = TRUE), handlers = quorvel:::stage_bar(file = out),
                             enable = TRUE)
    close(out)
    drawn <- trimws(readLines(file, warn = FALSE), "right")
    expect_true(any(grepl("^ 7[5-9]% \\[=+ *\\] cover rule: cut [0-9]+ of [0-9]+$", drawn)))
    expect_true(any(grepl("^ 50% \\[=+ *\\] clustering triplets$", drawn)))
    expect_lte(max(nchar(drawn)), 79L)
})

test_that("the native routine reports progress only to a listener, never to its output", {
    M <- as_native_matrix(x)
    expect_identical(capture.output(res <- native(M)), character(0))
    calls <- list()
    old <- quorvel:::set_progress_listener(function(done, total, stage)
        calls[[length(calls) + 1L]] <<- list(done, total, stage))
    on.exit(quorvel:::set_progress_listener(old))
    expect_identical(capture.output(res <- native(M)), character(0))
    expect_identical(vapply(calls, `[[`, numeric(1), 1), c(0, 1, 2, 3, 4))
    expect_identical(unique(vapply(calls, `[[`, numeric(1), 2)), 4)
    expect_error(quorvel:::set_progress_listener(42), "must be a function or NULL")
})

test_that("threads holds for the call only, also when the call fails", {
    before <- quorvel:::omp_threads()
    seen <- new.env()
    trace("curves_run", bquote(assign("threads", quorvel:::omp_threads(), envir = .(seen))),
          where = asNamespace("quorvel"), print = FALSE)
    on.exit(untrace("curves_run", where = asNamespace("quorvel")))
    one <- quorvel(x, t = 1, threads = 1)
    expect_identical(seen$threads, 1L)
    expect_identical(quorvel:::omp_threads(), before)
    expect_error(quorvel(x * 1e300, threads = 1), class = "quorvel_error")
    expect_identical(quorvel:::omp_threads(), before)
    all <- quorvel(x, t = 1)
    expect_identical(seen$threads, before)
    expect_identical(one$labels, all$labels)
    expect_error(quorvel(x, threads = 1.5), class = "quorvel_argument_error")
})

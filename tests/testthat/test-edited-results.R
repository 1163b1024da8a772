# update() and as.hclust() read the tables and values a result keeps; an edited result is
# refused in one sentence instead of giving a cut of nonsense or never returning.

res <- quorvel(crossing_cloud()$points, t = 1)

edited <- function(edit) {
    r <- res
    edit(r)
}

test_that("edited tables and values are refused by update() and as.hclust()", {
    cases <- list(
        list(function(r) { r$cdist <- -r$cdist; r }, "merge heights) must be finite, >= 0 and ascending", TRUE),
        list(function(r) { r$cdist[3] <- NaN; r }, "must be finite, >= 0 and ascending", TRUE),
        list(function(r) { r$cdist <- rev(r$cdist); r }, "must be finite, >= 0 and ascending", TRUE),
        list(function(r) { r$cdist <- r$cdist[-1]; r }, "`cdist` is not", TRUE),
        list(function(r) { r$merge[5, 1] <- 5L; r }, "`merge` is not a tree", TRUE),
        list(function(r) { r$merge[5, 1] <- r$merge[4, 1]; r }, "`merge` is not a tree", TRUE),
        list(function(r) { r$merge[1, 1] <- 0L; r }, "`merge` is not a tree", TRUE),
        list(function(r) { r$merge <- r$merge[-1, ]; r }, "`merge` is not a", TRUE),
        list(function(r) { r$triplets[1, 2] <- NA; r }, "`triplets` is not a matrix", TRUE),
        list(function(r) { r$triplets[1, 2] <- 10000L; r }, "`triplets` name rows outside the 210 points", FALSE),
        list(function(r) { r$points[3, 1] <- NaN; r }, "`points` hold missing or non-finite", FALSE),
        list(function(r) { r$points <- r$points[, 1, drop = FALSE]; r }, "`points` is not a matrix", FALSE),
        list(function(r) { r$params$dnn_real <- -1; r }, "`params$dnn_real` must be a finite number >= 0", FALSE),
        list(function(r) { r$params$thin_real <- Inf; r }, "`params$thin_real` must be", FALSE),
        list(function(r) { r$params$m <- 0; r }, "`params$m` must be a whole number", FALSE))
    for (case in cases) {
        r <- edited(case[[1]])
        label <- deparse(body(case[[1]])[[2]])
        err <- tryCatch(update(r, t = "jump"), error = identity)
        expect_s3_class(err, "quorvel_result_error")
        expect_match(conditionMessage(err), case[[2]], fixed = TRUE, label = label)
        if (case[[3]]) {
            # bounded: a walk of a merge table that is no tree never ended
            err <- tryCatch({
                setTimeLimit(elapsed = 20, transient = TRUE)
                as.hclust(r)
            }, error = identity, finally = setTimeLimit())
            expect_s3_class(err, "quorvel_result_error")
            expect_match(conditionMessage(err), case[[2]], fixed = TRUE, label = label)
        }
    }
    # the native re-cut refuses them as well, should it be called without the checks
    r <- edited(function(r) { r$cdist <- -r$cdist; r })
    expect_error(quorvel:::curves_recut(cbind(r$points, 0), r$triplets, r$merge, r$cdist, "jump",
                                        0, 0, TRUE, FALSE, 5L, r$params$dnn_real, FALSE, 0),
                 "merge heights must be finite, >= 0 and ascending")
    expect_error(quorvel:::curves_recut(cbind(r$points, 0), r$triplets, r$merge, res$cdist, "jump",
                                        0, 0, TRUE, FALSE, 5L, -1, FALSE, 0),
                 "dNN and the thinning radius must be finite and >= 0")
    # an untouched result passes
    expect_s3_class(update(res, t = "jump"), "quorvel")
    expect_s3_class(as.hclust(res), "hclust")
})

test_that("a result without its call is re-cut, but not run again", {
    r <- res
    r$call <- NULL
    err <- tryCatch(update(r, k = 20), error = identity)
    expect_s3_class(err, "quorvel_result_error")
    expect_match(conditionMessage(err), "`call` is NULL, not the call of the run", fixed = TRUE)
    expect_error(update(r, t = 2, evaluate = FALSE), class = "quorvel_result_error")
    cut <- update(r, t = "jump")
    expect_s3_class(cut, "quorvel")
    expect_null(cut$call)
    expect_identical(cut$labels, update(res, t = "jump")$labels)
})

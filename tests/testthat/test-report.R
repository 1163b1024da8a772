# The list the native routine returns: the parameter report, the labels and the heights.

cloud <- crossing_cloud()
M <- as_native_matrix(cloud$points)

report_names <- c("r", "r_dnn", "r_real", "k", "n", "a", "s", "s_dnn", "s_real", "t", "tauto",
                  "t_real", "dmax", "dmax_dnn", "is_dmax", "dmax_real", "dnn_real", "linkage", "m")

test_that("the report has its nineteen fields in order and with their R types", {
    res <- native(M, dmax = 0.7, is_dmax = TRUE)
    p <- res$params
    expect_named(res, c("labels", "params", "cdist"))
    expect_identical(names(p), report_names)
    types <- vapply(p, typeof, character(1))
    expect_true(all(types[c("k", "n", "m")] == "integer"))
    expect_true(all(types[c("r_dnn", "s_dnn", "tauto", "dmax_dnn", "is_dmax")] == "logical"))
    expect_identical(p$linkage, "single")
    expect_true(all(lengths(p) == 1L))
    expect_type(res$cdist, "double")
})

test_that("absolute parameters are reported unchanged and dNN stays 0", {
    p <- native(M, r = 0.25, s = 0.05, t = 0.8, dmax = 0.9, is_dmax = TRUE)$params
    expect_identical(p$dnn_real, 0)
    expect_identical(c(p$r_real, p$s_real, p$dmax_real, p$t_real), c(0.25, 0.05, 0.9, 0.8))
    expect_false(p$tauto)
})

test_that("relative lengths are reported as given and used", {
    dnn <- reference_dnn(M)
    p <- native(M, r = 2, r_dnn = TRUE, s = 0.3, s_dnn = TRUE, dmax = 5, dmax_dnn = TRUE,
                is_dmax = TRUE)$params
    expect_equal(p$dnn_real, dnn)
    expect_identical(c(p$r, p$s, p$dmax), c(2, 0.3, 5))
    expect_true(p$r_dnn && p$s_dnn && p$dmax_dnn)
    expect_equal(c(p$r_real, p$s_real, p$dmax_real), c(2, 0.3, 5) * p$dnn_real)
})

test_that("a relative dmax without gap splitting is neither scaled nor needs dNN", {
    p <- native(M, dmax = 5, dmax_dnn = TRUE, is_dmax = FALSE)$params
    expect_identical(p$dnn_real, 0)
    expect_identical(p$dmax_real, 5)
    p <- native(M, r = 2, r_dnn = TRUE, dmax = 5, dmax_dnn = TRUE, is_dmax = FALSE)$params
    expect_gt(p$dnn_real, 0)
    expect_identical(p$dmax_real, 5)
})

test_that("only the exact names single and complete avoid average linkage", {
    given <- c("single", "complete", "average", "Single", "ward", "")
    reported <- c("single", "complete", "average", "average", "average", "average")
    for (i in seq_along(given))
        expect_identical(native(M, linkage = given[i])$params$linkage, reported[i], info = given[i])
})

test_that("there is one label vector per row whatever the clustering", {
    settings <- list(list(tauto = TRUE), list(t = 1e-9), list(t = 1e9), list(m = 100000L),
                     list(dmax = 0.05, is_dmax = TRUE), list(linkage = "average"),
                     list(ordered = TRUE))
    for (setting in settings) {
        res <- do.call(native, c(list(M), setting))
        expect_length(res$labels, nrow(M))
        expect_true(all(vapply(res$labels, is.integer, logical(1))))
        ids <- unlist(res$labels)
        # every curve number from 1 up is used, each vector ascending
        if (length(ids)) expect_setequal(unique(ids), seq_len(max(ids)))
        expect_false(any(vapply(res$labels, is.unsorted, logical(1), strictly = TRUE)))
    }
})

test_that("extra matrix columns have no effect", {
    extra <- cbind(M, seq_len(nrow(M)), -1)
    expect_identical(native(extra), native(M))
})

test_that("a cloud without triplets gives NaN as cut, no heights and only noise", {
    square <- cbind(c(0, 1, 0, 1), c(0, 0, 1, 1), 0)
    for (tauto in c(FALSE, TRUE)) {
        res <- native(square, tauto = tauto, r = 0.1)
        expect_true(is.nan(res$params$t_real))
        expect_identical(res$cdist, numeric(0))
        expect_identical(res$labels, rep(list(integer(0)), 4))
    }
})

test_that("merge heights ascend and the automatic cut lies among them", {
    res <- native(M, tauto = TRUE)
    expect_false(is.unsorted(res$cdist))
    expect_true(res$params$tauto)
    expect_gte(res$params$t_real, min(res$cdist))
    expect_lte(res$params$t_real, max(res$cdist))
})

test_that("rows carry their order: an ordered cloud links only rows in sequence", {
    line <- cbind(seq(0, 10, by = 0.1), 0.01 * sin(1:101), 0)
    shuffled <- line[c(seq(1, 101, by = 2), seq(2, 100, by = 2)), ]
    merges <- function(M, ordered) length(native(M, ordered = ordered)$cdist)
    expect_identical(merges(shuffled, FALSE), merges(line, FALSE))
    expect_lt(merges(shuffled, TRUE), merges(line, TRUE))
})

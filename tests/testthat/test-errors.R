# How the native routine is registered and how its failures reach R.

M <- as_native_matrix(crossing_cloud()$points)

test_that("the routines are registered and symbols are not searched", {
    routines <- getDLLRegisteredRoutines("quorvel")
    expect_true(all(c("_quorvel_quorvel_rcpp", "_quorvel_curves_run", "_quorvel_curves_recut") %in%
                    names(routines$.Call)))
    expect_identical(routines$.Call[["_quorvel_quorvel_rcpp"]]$numParameters, 16L)
    expect_length(routines$.C, 0)
    expect_length(routines$.External, 0)
    expect_error(getNativeSymbolInfo("R_init_quorvel", PACKAGE = "quorvel"))
    res <- .Call("_quorvel_quorvel_rcpp", M, 0.2, FALSE, 19L, 2L, 0.03, 0.03, FALSE, 1, FALSE,
                 0, FALSE, FALSE, "single", 5L, FALSE, PACKAGE = "quorvel")
    expect_named(res, c("labels", "params", "cdist"))
})

test_that("refusals are R errors classed by the C++ exception", {
    cases <- list(
        list(args = list(r = 0), message = "[quorvel] radius (-r) must be > 0"),
        list(args = list(k = 4L, n = 5L), message = "[quorvel] n (-n) cannot be larger than k (-k)"),
        list(args = list(k = -1L), message = "[quorvel] k (-k) must be >= 1"),
        list(args = list(m = -3L), message = "[quorvel] minimum cluster size (-m) must be >= 1"),
        list(args = list(a = 1), message = "[quorvel] cos(alpha) (-a) must be in (0, 1)"),
        list(args = list(t = -1), message = "[quorvel] explicit cluster distance (-t) must be >= 0"),
        list(args = list(M = M[0, ]), message = "[quorvel] input point cloud is empty"),
        list(args = list(M = M[1, , drop = FALSE], r_dnn = TRUE),
             message = "[quorvel] at least two points are required to compute dNN"),
        list(args = list(M = M[c(1, 1, 1), ], s_dnn = TRUE),
             message = "[quorvel] dNN computed as zero. Remove duplicate points."),
        list(args = list(r = 5e-324, r_dnn = TRUE), message = "[quorvel] radius (-r) must be > 0"),
        list(args = list(M = M[, 1:2]),
             message = "[quorvel] the point matrix needs three columns (x, y, z); pass z = 0 for 2-D points"))
    for (case in cases) {
        args <- modifyList(list(M = M), case$args)
        err <- tryCatch(do.call(native, args), error = identity)
        expect_identical(conditionMessage(err), case$message)
        expect_identical(class(err), c("std::invalid_argument", "C++Error", "error", "condition"))
    }
})

test_that("conversion failures use the binding's messages, last argument first", {
    expect_error(native(M, r = c(1, 2)), "Expecting a single value: [extent=2].", fixed = TRUE)
    expect_error(native(as.vector(M)), "Not a matrix.", fixed = TRUE)
    expect_error(native(M, linkage = 1), "Expecting a single string value: [type=double; extent=1].",
                 fixed = TRUE)
    expect_error(native(M, t = "a"), "Not compatible with requested type: [type=character; target=double].",
                 fixed = TRUE)
    # linkage (14th) is converted before r (2nd)
    expect_error(native(M, r = c(1, 2), linkage = 1), "Expecting a single string value", fixed = TRUE)
})

test_that("a NaN scale is refused before it can make NaN distances", {
    expect_error(native(M, s = NaN, linkage = "complete"), "[quorvel] scale (-s) must be > 0",
                 fixed = TRUE)
})

test_that("an integer matrix and integer-valued doubles are coerced", {
    Mi <- round(M * 10)
    storage.mode(Mi) <- "integer"
    res <- native(Mi, r = 2L, k = 19, n = 2, m = 5, s = 0.3, t = 1L)
    expect_length(res$labels, nrow(M))
    expect_identical(res$params$k, 19L)
})

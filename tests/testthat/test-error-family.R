# Every error of quorvel() is a "quorvel_error" carrying the user's call, in the words of
# quorvel()'s arguments, whether the front end or the native routine found the fault.

cloud <- crossing_cloud()
x <- cloud$points

test_that("refusals are quorvel errors with the call, naming arguments, never tool options", {
    argument <- "quorvel_argument_error"
    cases <- list(
        # checked in R before the native routine runs
        list(quote(quorvel(x, k = 0)), argument, "`k` must be a single whole number >= 1, not 0"),
        list(quote(quorvel(x, r = -1)), argument, "`r` must be > 0, not -1"),
        list(quote(quorvel(x, k = 10, n = 12)), argument, "`n` cannot be larger than `k` (n = 12, k = 10)"),
        list(quote(quorvel(x, n = 20)), argument, "`n` cannot be larger than `k` (n = 20, k = 13)"),
        list(quote(quorvel(x, a = 1)), argument, "`a` must lie between 0 and 1 (both excluded), not 1"),
        list(quote(quorvel(x, s = 0)), argument, "`s` must be > 0, not 0"),
        list(quote(quorvel(x, t = -1)), argument, "`t` must be >= 0, not -1"),
        list(quote(quorvel(x, dmax = -2)), argument, "`dmax` must be >= 0, not -2"),
        list(quote(quorvel(x[0, ])), argument, "`x` has no points"),
        list(quote(quorvel(t = 1)), argument, "`x` (the points) is missing"),
        list(quote(quorvel(x, threads = 0)), argument, "`threads` must be a single whole number >= 1, not 0"),
        list(quote(quorvel(x, threads = 1e6)), argument, "`threads` must be at most "),
        # found by the native routine
        list(quote(quorvel(x, r = 5e-324)), argument, "`r` must be > 0"),
        list(quote(quorvel(x[1, , drop = FALSE])), "quorvel_error",
             "at least two points are required to compute dNN"),
        list(quote(quorvel(x[c(1, 1, 1), ])), "quorvel_error",
             "all 3 points lie at one place: there is no spacing to compute dNN from"),
        list(quote(quorvel(x * 1e300)), "quorvel_error",
             "coordinates must lie within [-1e150, 1e150] so that squared distances stay finite, but point 1 "))
    for (case in cases) {
        err <- tryCatch(eval(case[[1]]), error = identity)
        label <- deparse(case[[1]])
        expect_s3_class(err, case[[2]])
        expect_identical(tail(class(err), 3), c("quorvel_error", "error", "condition"),
                         label = label)
        expect_false(inherits(err, "C++Error"), label = label)
        expect_identical(conditionCall(err), case[[1]], label = label)
        expect_identical(substr(conditionMessage(err), 1, nchar(case[[3]])), case[[3]], label = label)
    }
})

test_that("every native message that names a tool option is put in the front end's words", {
    messages <- c(
        "[quorvel] input point cloud is empty" = "`x` has no points",
        "[quorvel] radius (-r) must be > 0" = "`r` must be > 0",
        "[quorvel] k (-k) must be >= 1" = "`k` must be >= 1",
        "[quorvel] n (-n) must be >= 1" = "`n` must be >= 1",
        "[quorvel] n (-n) cannot be larger than k (-k)" = "`n` cannot be larger than `k`",
        "[quorvel] cos(alpha) (-a) must be in (0, 1)" = "`a` must be in (0, 1)",
        "[quorvel] scale (-s) must be > 0" = "`s` must be > 0",
        "[quorvel] explicit cluster distance (-t) must be >= 0" = "`t` must be >= 0",
        "[quorvel] dmax (-dmax) must be >= 0 when enabled" = "`dmax` must be >= 0",
        "[quorvel] unknown linkage method (-link)" = "unknown `linkage`",
        "[quorvel] minimum cluster size (-m) must be >= 1" = "`m` must be >= 1")
    for (native in names(messages)) {
        got <- quorvel:::front_end_message(native)
        expect_identical(got$message, messages[[native]])
        expect_true(got$argument, label = native)
    }
    other <- quorvel:::front_end_message("[quorvel] dNN computed as zero. Remove duplicate points.")
    expect_identical(other, list(message = "dNN computed as zero. Remove duplicate points.",
                                 argument = FALSE))
})

test_that("the native condition stays reachable as the parent, and interrupts pass through", {
    err <- tryCatch(quorvel(x, r = 5e-324), error = identity)
    expect_s3_class(err$parent, "std::invalid_argument")
    expect_identical(conditionMessage(err$parent), "[quorvel] radius (-r) must be > 0")
    got <- tryCatch(quorvel:::with_native_errors(signalCondition(structure(
        class = c("interrupt", "condition"), list(message = "", call = NULL))), quote(f())),
        interrupt = function(e) "interrupt")
    expect_identical(got, "interrupt")
})

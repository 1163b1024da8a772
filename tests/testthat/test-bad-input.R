# Bad input through quorvel() and through the native routine: a clear error or a sound
# result, never a crash. The calls run in a child R process, where a crash ends the child
# and not this session, and after each one a good call must still give its usual labels.

rscript <- function() file.path(R.home("bin"), "Rscript")

# Evaluates each quoted case in one child R process with quorvel attached, `pts` (the 2-D
# crossing cloud), `M` (it with z = 0) and `native()` defined. Returns, per case, either
# list(ok = TRUE, value) or list(ok = FALSE, message, class), and whether a good call
# afterwards still labelled the cloud as before the bad input.
run_in_child <- function(cases) {
    dir <- tempfile("bad-input-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    input <- file.path(dir, "input.rds")
    output <- file.path(dir, "output.rds")
    script <- file.path(dir, "cases.R")
    saveRDS(list(cases = cases, pts = crossing_cloud()$points), input)
    writeLines(c(
        "suppressPackageStartupMessages(library(quorvel))",
        sprintf("input <- readRDS(%s)", deparse(input)),
        "pts <- input$pts",
        "M <- cbind(pts, 0)",
        paste("native <-", paste(deparse(native), collapse = "\n")),
        "good <- function() native(M)$labels",
        "reference <- good()",
        "results <- list()",
        "for (name in names(input$cases)) {",
        "    cat('case:', name, '\\n')",
        "    out <- tryCatch(list(ok = TRUE, value = eval(input$cases[[name]])),",
        "                    error = function(e) list(ok = FALSE, message = conditionMessage(e), class = class(e)))",
        "    out$usable <- identical(good(), reference)",
        "    results[[name]] <- out",
        "}",
        sprintf("saveRDS(results, %s)", deparse(output))), script)
    libs <- paste(.libPaths(), collapse = .Platform$path.sep)
    log <- suppressWarnings(system2(rscript(), shQuote(script), stdout = TRUE, stderr = TRUE,
                                    env = paste0("R_LIBS=", shQuote(libs))))
    status <- attr(log, "status")
    if (!is.null(status) || !file.exists(output))
        stop("the child R process failed (status ", if (is.null(status)) 0 else status,
             "); its last lines:\n", paste(utils::tail(log, 15), collapse = "\n"))
    readRDS(output)
}

# An expected outcome: a message (exact, or a regular expression when `regex`), or a
# predicate on the value.
refused <- function(message, regex = FALSE) list(message = message, regex = regex)
answered <- function(check) list(check = check)

expect_outcome <- function(result, expected, name) {
    expect_true(result$usable, label = paste(name, "- a good call afterwards still works"))
    if (!is.null(expected$message)) {
        expect_false(result$ok, label = paste(name, "- refused"))
        if (!result$ok) {
            if (expected$regex) {
                expect_match(result$message, expected$message, label = name)
            } else {
                expect_identical(result$message, expected$message, label = name)
            }
        }
    } else {
        expect_true(result$ok, label = paste(name, "- answered; error:", result$message))
        if (result$ok) expect_true(expected$check(result$value), label = name)
    }
}

all_noise <- function(rows) function(v) identical(v$labels, rep(list(integer(0)), rows))
finds_curves <- function(v) length(v$labels) == 210L && max(unlist(v$labels), 0L) >= 2L

test_that("bad input gets a clear error or a sound result, and the session stays usable", {
    skip_on_cran()
    not_finite <- "^\\[quorvel\\] coordinates must be finite numbers, but point 5 \\(counted from 1\\)"
    too_large <- "^\\[quorvel\\] coordinates must lie within \\[-1e150, 1e150\\] so that squared distances stay finite, but point 1 "
    # quorvel() drops the prefix: its errors carry the call instead
    too_large_front <- sub("\\[quorvel\\] ", "", too_large, fixed = TRUE)
    cases <- list(
        # coordinates the front end refuses itself, and the native routine too
        "quorvel: missing coordinate" = list(quote({ p <- pts; p[5, 2] <- NA; quorvel(p) }),
            refused("`x` has missing or non-finite coordinates in row 5")),
        "quorvel: NaN coordinate" = list(quote({ p <- pts; p[5, 1] <- NaN; quorvel(p) }),
            refused("`x` has missing or non-finite coordinates in row 5")),
        "quorvel: infinite coordinate" = list(quote({ p <- pts; p[5, 2] <- -Inf; quorvel(p) }),
            refused("`x` has missing or non-finite coordinates in row 5")),
        "native: missing coordinate" = list(quote({ m <- M; m[5, 2] <- NA; native(m) }),
            refused(not_finite, regex = TRUE)),
        "native: NaN coordinate" = list(quote({ m <- M; m[5, 3] <- NaN; native(m) }),
            refused(not_finite, regex = TRUE)),
        "native: infinite coordinate" = list(quote({ m <- M; m[5, 1] <- Inf; native(m) }),
            refused(not_finite, regex = TRUE)),
        "native: missing coordinate in an integer matrix" = list(
            quote({ m <- round(M); storage.mode(m) <- "integer"; m[5, 1] <- NA; native(m) }),
            refused(not_finite, regex = TRUE)),
        # squared distances would overflow
        "quorvel: coordinates near 1e300" = list(quote(quorvel(pts * 1e300)),
            refused(too_large_front, regex = TRUE)),
        "native: coordinates near 1e300" = list(quote(native(M * 1e300, r = 1e299, s = 1e298)),
            refused(too_large, regex = TRUE)),
        # 0, 1 and 2 rows; 2 columns
        "quorvel: 0 rows" = list(quote(quorvel(pts[0, ])), refused("`x` has no points")),
        "native: 0 rows" = list(quote(native(M[0, ])), refused("[quorvel] input point cloud is empty")),
        "quorvel: 1 row" = list(quote(quorvel(pts[1, , drop = FALSE])),
            refused("at least two points are required to compute dNN")),
        "native: 1 row, absolute lengths" = list(quote(native(M[1, , drop = FALSE])), answered(all_noise(1))),
        "quorvel: 2 rows" = list(quote(quorvel(pts[1:2, ])), answered(all_noise(2))),
        "native: 2 rows" = list(quote(native(M[1:2, ])), answered(all_noise(2))),
        "quorvel: 2 columns" = list(quote(quorvel(pts)), answered(finds_curves)),
        "native: 2 columns" = list(quote(native(pts)),
            refused("[quorvel] the point matrix needs three columns (x, y, z); pass z = 0 for 2-D points")),
        # storage modes
        "quorvel: character matrix" = list(quote(quorvel(matrix(as.character(pts), ncol = 2))),
            refused("`x` must be a numeric matrix or data frame of coordinates, not a character matrix")),
        "native: character matrix" = list(quote(native(matrix(as.character(M), ncol = 3))),
            refused("Not compatible with requested type: [type=character; target=double].")),
        "quorvel: logical matrix" = list(quote(quorvel(pts > 5)),
            refused("`x` must be a numeric matrix or data frame of coordinates, not a logical matrix")),
        "native: logical matrix" = list(quote(native(M > 5)), answered(all_noise(210))),
        "quorvel: integer matrix" = list(
            quote({ p <- round(pts * 10); storage.mode(p) <- "integer"; quorvel(p) }),
            answered(function(v) length(v$labels) == 210L)),
        "native: integer matrix" = list(
            quote({ m <- round(M * 10); storage.mode(m) <- "integer"; native(m, r = 2, s = 0.3) }),
            answered(function(v) length(v$labels) == 210L)),
        # negative and missing counts
        "quorvel: negative k" = list(quote(quorvel(pts, k = -1)),
            refused("`k` must be a single whole number >= 1, not -1")),
        "quorvel: negative n" = list(quote(quorvel(pts, n = -2)),
            refused("`n` must be a single whole number >= 1, not -2")),
        "quorvel: negative m" = list(quote(quorvel(pts, m = -5)),
            refused("`m` must be a single whole number >= 1, not -5")),
        "quorvel: missing k" = list(quote(quorvel(pts, k = NA)),
            refused("`k` must be a single whole number >= 1, not NA")),
        "native: negative n" = list(quote(native(M, n = -2L)), refused("[quorvel] n (-n) must be >= 1")),
        "native: negative m" = list(quote(native(M, m = -5L)),
            refused("[quorvel] minimum cluster size (-m) must be >= 1")),
        "native: missing k" = list(quote(native(M, k = NA_integer_)), refused("[quorvel] k (-k) must be >= 1")),
        "native: missing n" = list(quote(native(M, n = NA_real_)), refused("[quorvel] n (-n) must be >= 1")),
        "native: missing m" = list(quote(native(M, m = NA)),
            refused("[quorvel] minimum cluster size (-m) must be >= 1")),
        # k larger than the cloud: every point is every point's neighbour, as with k = rows
        "quorvel: k larger than the cloud" = list(
            quote(list(large = quorvel(pts[1:40, ], k = 1000), rows = quorvel(pts[1:40, ], k = 40))),
            answered(function(v) identical(v$large$labels, v$rows$labels))),
        "native: k larger than the cloud" = list(quote(native(M, k = 100000L)), answered(finds_curves)),
        # missing logicals
        "quorvel: missing r_dnn" = list(quote(quorvel(pts, r_dnn = NA)),
            refused("`r_dnn` must be TRUE or FALSE, not NA")),
        "quorvel: missing ordered" = list(quote(quorvel(pts, ordered = NA)),
            refused("`ordered` must be TRUE or FALSE, not NA")),
        # all points identical
        "quorvel: all points identical" = list(quote(quorvel(pts[rep(3, 10), ])),
            refused("all 10 points lie at one place: there is no spacing to compute dNN from")),
        "quorvel: all points identical, absolute lengths" = list(
            quote(quorvel(pts[rep(3, 10), ], r_dnn = FALSE, s_dnn = FALSE)), answered(all_noise(10))),
        # a radius that underflows, and one that covers the cloud
        "quorvel: tiny relative r" = list(quote(quorvel(pts, r = 5e-324)),
            refused("`r` must be > 0")),
        # r * r is 0: no point moves, and the lines are still found
        "quorvel: tiny absolute r" = list(quote(quorvel(pts, r = 1e-300, r_dnn = FALSE)),
            answered(finds_curves)),
        # every point moves to the centroid: no triplets, only noise
        "quorvel: r covering the cloud" = list(quote(quorvel(pts, r = 1e5, r_dnn = FALSE)),
            answered(all_noise(210))),
        # NaN lengths, which the front end refuses as not finite
        "native: NaN scale, complete linkage" = list(quote(native(M, s = NaN, linkage = "complete")),
            refused("[quorvel] scale (-s) must be > 0")),
        "native: NaN radius" = list(quote(native(M, r = NaN)), refused("[quorvel] radius (-r) must be > 0")),
        "native: NaN cut" = list(quote(native(M, t = NaN)),
            refused("[quorvel] explicit cluster distance (-t) must be >= 0"))
    )
    results <- run_in_child(lapply(cases, `[[`, 1))
    expect_named(results, names(cases))
    for (name in names(cases)) expect_outcome(results[[name]], cases[[name]][[2]], name)
})

test_that("the native routine refuses missing logicals", {
    skip_on_cran()
    M <- as_native_matrix(crossing_cloud()$points)
    results <- run_in_child(list(
        r_dnn = quote(native(M, r_dnn = NA)),
        ordered = quote(native(M, ordered = NA)),
        tauto = quote(native(M, tauto = NA)),
        linkage = quote(native(M, linkage = NA_character_))))
    for (name in c("r_dnn", "ordered", "tauto"))
        expect_outcome(results[[name]], refused(sprintf("[quorvel] %s must be TRUE or FALSE, not NA", name)),
                       name)
    expect_outcome(results$linkage,
                   refused("[quorvel] linkage must be \"single\", \"complete\" or \"average\", not NA"),
                   "linkage")
})

test_that("a cloud whose spacing underflows when squared is refused as such, a fine one is not", {
    points <- crossing_cloud()$points
    # spacing about 0.1: 1e-150 leaves 1e-151, whose square is a normal double
    expect_identical(quorvel::quorvel(points * 1e-150)$labels, quorvel::quorvel(points)$labels)
    for (scale in c(1e-160, 1e-175))
        expect_error(quorvel::quorvel(points * scale),
                     "the points lie too close together for double precision: their spacing \\(dNN\\) is [0-9.e+-]+, whose square underflows below 1e-308",
                     info = scale)
})

# quorvel(): its argument checks, its defaults and the object it returns.

cloud <- crossing_cloud()
x <- cloud$points

test_that("bad arguments stop with a message naming the argument", {
    bad_x <- x
    bad_x[7, 2] <- NA
    inf_x <- x
    inf_x[3, 1] <- Inf
    cases <- list(
        list(list(x = letters), "`x` must be a numeric matrix or data frame"),
        list(list(x = 1:10), "`x` must be a numeric matrix or data frame of coordinates, not an integer vector of length 10"),
        list(list(x = matrix(letters[1:6], 3)), "`x` must be a numeric matrix or data frame of coordinates, not a character matrix"),
        list(list(x = data.frame(a = 1:3, b = letters[1:3])), "column \"b\" is not numeric"),
        list(list(x = x[, 1, drop = FALSE]), "`x` must have 2 (x, y) or 3 (x, y, z) coordinate columns, not 1"),
        list(list(x = unname(cbind(x, 0, 0))), "coordinate columns, not 4"),
        list(list(x = bad_x), "`x` has missing or non-finite coordinates in row 7"),
        list(list(x = inf_x), "`x` has missing or non-finite coordinates in row 3"),
        list(list(k = -1), "`k` must be a single whole number >= 1, not -1"),
        list(list(n = NA), "`n` must be a single whole number >= 1, not NA"),
        list(list(m = 2.5), "`m` must be a single whole number >= 1, not 2.5"),
        list(list(k = 3e9), "`k` must be a single whole number >= 1"),
        list(list(r = NA_real_), "`r` must be a single finite number, not NA"),
        list(list(s = c(1, 2)), "`s` must be a single finite number, not a numeric vector of length 2"),
        list(list(a = "0.1"), "`a` must be a single finite number, not \"0.1\""),
        list(list(t = NaN), "`t` must be a single finite number, not NaN"),
        list(list(t = "auto"), "`t` must be \"cover\", \"jump\", cover(height) or a single finite number >= 0, not \"auto\""),
        list(list(t = c("cover", "jump")), "`t` must be \"cover\", \"jump\""),
        list(list(dmax = Inf), "`dmax` must be a single finite number, not Inf"),
        list(list(r_dnn = NA), "`r_dnn` must be TRUE or FALSE, not NA"),
        list(list(ordered = "yes"), "`ordered` must be TRUE or FALSE"),
        list(list(linkage = "singel"), "`linkage` must be one of \"single\", \"complete\" or \"average\", not \"singel\""),
        list(list(linkage = "Single"), "not \"Single\""),
        list(list(linkage = "sing"), "not \"sing\""),
        list(list(linkage = c("single", "average")), "`linkage` must be one of"),
        list(list(thin = -1), "`thin` must be \"auto\" or a single finite number >= 0, not -1"),
        list(list(thin = "yes"), "`thin` must be \"auto\" or a single finite number >= 0, not \"yes\""),
        list(list(thin = NA), "`thin` must be \"auto\""),
        list(list(thin = 1e300), "`thin` too large: it keeps 1 of 210 points"),
        list(list(x = as.data.frame(x)[0, ]), "`x` has no points"),
        list(list(x = local({ d <- data.frame(id = seq_len(nrow(x))); d$xy <- x; d })),
             "`x` has a matrix column (\"xy\" with 2 columns); give the matrix itself (x$xy)"))
    for (case in cases) {
        args <- modifyList(list(x = x), case[[1]])
        err <- tryCatch(do.call(quorvel, args), error = identity)
        expect_s3_class(err, "quorvel_argument_error")
        expect_match(conditionMessage(err), case[[2]], fixed = TRUE)
    }
})

test_that("the defaults are relative lengths, the cover cut and no given gap splitting", {
    p <- quorvel(x)$params
    expect_identical(p[c("r", "r_dnn", "s", "s_dnn", "k", "n", "a", "rungs", "tauto", "rule",
                         "is_dmax", "linkage", "m")],
                     list(r = 2, r_dnn = TRUE, s = 0.3, s_dnn = TRUE, k = 13L, n = 2L,
                          a = 0.03, rungs = FALSE, tauto = TRUE, rule = "cover", is_dmax = FALSE,
                          linkage = "single", m = 5L))
    expect_equal(p$r_real, 2 * unname(reference_dnn(x)))
})

test_that("absolute lengths, an explicit cut and gap splitting are passed as given", {
    p <- quorvel(x, r = 0.2, r_dnn = FALSE, s = 0.03, s_dnn = FALSE, t = 0.7, dmax = 3,
                 linkage = "complete")$params
    expect_identical(c(p$r_real, p$s_real, p$t_real), c(0.2, 0.03, 0.7))
    expect_false(p$tauto)
    expect_true(p$is_dmax)
    expect_equal(p$dmax_real, 3 * p$dnn_real)
    expect_identical(p$linkage, "complete")
})

test_that("matrix, data frame, 2 or 3 columns: the same curves", {
    res <- quorvel(x, t = 1)
    expect_identical(quorvel(as.data.frame(x), t = 1)$labels, res$labels)
    expect_identical(quorvel(cbind(x, 0), t = 1)$labels, res$labels)
    p <- res$params
    direct <- native(as_native_matrix(x), r = p$r_real, s = p$s_real, t = 1)
    expect_identical(res$labels, direct$labels)
})

test_that("repeated rows are found once and every copy takes the curves of its point", {
    first <- quorvel(x)
    # before, so many zero distances made this "dNN computed as zero"
    copies <- c(rep(7L, 30), seq(1L, nrow(x), by = 5L))
    again <- quorvel(rbind(x, x[copies, ]))
    expect_identical(again$labels, c(first$labels, first$labels[copies]))
    expect_identical(again$params$distinct, as.numeric(nrow(x)))
    expect_output(print(again), paste("lie at", nrow(x), "distinct places"))
    for (t in list("jump", 1, "cover")) {
        cut <- update(first, t = t)$labels
        expect_identical(update(again, t = t)$labels, c(cut, cut[copies]), label = format(t))
    }
})

test_that("the result object is consistent with its labels", {
    res <- quorvel(x, t = 1)
    expect_s3_class(res, "quorvel")
    expect_length(res$curves, res$n_curves)
    for (i in seq_len(res$n_curves))
        expect_true(all(vapply(res$labels[res$curves[[i]]], function(l) i %in% l, logical(1))))
    expect_identical(res$noise, which(lengths(res$labels) == 0L))
    expect_identical(res$overlaps, which(lengths(res$labels) > 1L))
    df <- as.data.frame(res)
    expect_identical(nrow(df), nrow(x))
    expect_named(df, c("x", "y", "curve", "curves", "noise", "overlap"))
    expect_identical(df$curve == 0L, df$noise)
    expect_identical(df$curves[res$overlaps[1]], paste(res$labels[[res$overlaps[1]]], collapse = ";"))
})

test_that("print and summary name curves, noise, overlaps and the parameters used", {
    res <- quorvel(x, t = 1)
    out <- capture.output(print(res))
    expect_match(out[1], sprintf("quorvel: %d curves among %d points (2-D)", res$n_curves, nrow(x)),
                 fixed = TRUE)
    expect_true(any(grepl("points per curve: 1: ", out, fixed = TRUE)))
    plural <- function(n) sprintf("%d point%s", n, if (n == 1) "" else "s")
    expect_true(any(grepl(sprintf("noise: %s; on several curves: %s", plural(length(res$noise)),
                                  plural(length(res$overlaps))), out, fixed = TRUE)))
    expect_true(any(grepl("r = 2 dNN (", out, fixed = TRUE)))
    expect_true(any(grepl("t = 1, linkage single, gap splitting off, dNN = ", out, fixed = TRUE)))
    s <- summary(res)
    expect_s3_class(s, "summary.quorvel")
    expect_identical(s$curves$points, lengths(res$curves))
    expect_identical(s$parameters$parameter,
                     c("r", "s", "k", "n", "a", "rungs", "t", "dmax", "m", "linkage", "thin", "dNN"))
    expect_output(print(s), "Parameters (", fixed = TRUE)
})

test_that("print fits 80 columns: sizes by decade for many curves, no pair broken", {
    many <- quorvel(segments_cloud(40))
    expect_gt(many$n_curves, 12L)
    out <- capture.output(print(many))
    expect_lte(max(nchar(out)), 80L)
    expect_match(out[2], "^  points per curve: [0-9]+ to [0-9]+ \\(median [0-9.]+\\); curves by size: 10-99: [0-9]+$")
    few <- quorvel(segments_cloud(10), r = 1.23456789, r_dnn = FALSE, s = 0.987654321,
                   dmax = 3.33333, linkage = "average")
    out <- capture.output(print(few))
    expect_lte(max(nchar(out)), 80L)
    rows <- seq(grep("points per curve", out), grep("^  noise:", out) - 1L)
    expect_gt(length(rows), 1L)
    listed <- paste(sub("^ *(points per curve: )?", "", out[rows]), collapse = " ")
    sizes <- strsplit(listed, ", ", fixed = TRUE)[[1]]
    expect_identical(sizes, paste0(seq_len(few$n_curves), ": ", lengths(few$curves)))
})

test_that("print points to an explicit t when the jump cut found no jump", {
    # A perfect line: every merge height is 0 or nearly so, and 0 is never a jump.
    line <- cbind(seq(0, 10, by = 0.1), 0)
    res <- quorvel(line, t = "jump")
    expect_true(res$no_jump)
    expect_false(quorvel(line)$no_jump)
    expect_output(print(res), "found no jump in the merge heights", fixed = TRUE)
    expect_output(print(res), "plot(result, which = \"heights\")", fixed = TRUE)
    square <- cbind(c(0, 1, 0, 1), c(0, 0, 1, 1))
    expect_output(print(quorvel(square)), "No triplets were formed", fixed = TRUE)
})

test_that("print tells curves dropped as noise from no curve-like piece at all", {
    noise <- with_seed(1, matrix(stats::runif(600), ncol = 2))
    res <- quorvel(noise)
    expect_identical(res$n_curves, 0L)
    expect_output(print(res), "but none describes its points", fixed = TRUE)
    # every tree edge a gap: no piece of more than one point
    expect_output(print(quorvel(noise, dmax = 0)), "found no piece that looks like a single curve",
                  fixed = TRUE)
})

test_that("plots draw without error for 2-D and 3-D clouds and for the heights", {
    res2 <- quorvel(x, t = 1)
    helix <- cbind(cos(seq(0, 4 * pi, length.out = 200)), sin(seq(0, 4 * pi, length.out = 200)),
                   seq(0, 2, length.out = 200))
    res3 <- quorvel(helix)
    file <- tempfile(fileext = ".pdf")
    grDevices::pdf(file)
    on.exit({ grDevices::dev.off(); unlink(file) })
    for (which in c("curves", "heights", "projections")) {
        expect_identical(plot(res2, which = which), res2)
        expect_identical(plot(res3, which = which), res3)
    }
    expect_error(plot(res2, which = "nonsense"))
})

test_that("a request far beyond what the cloud needs is warned about before the work", {
    # n = k = 200 on 350 points: about 70,000 triplets, over two billion pairs; the handler
    # stops the call as soon as the warning comes, so the work itself never runs
    big <- rbind(x, x[1:140, ] + 0.013)
    seen <- NULL
    tryCatch(withCallingHandlers(quorvel(big, n = 200, k = 200),
                                 quorvel_workload_warning = function(w) {
                                     seen <<- w
                                     stop("stopped")
                                 }),
             error = function(e) NULL)
    expect_s3_class(seen, "quorvel_warning")
    expect_match(conditionMessage(seen), "n = 200 and k = 200 allow 70000 triplets on 350 points",
                 fixed = TRUE)
    expect_no_warning(quorvel(x, n = 3, k = 19))
})

test_that("the front end's linkage names are the native ones", {
    for (name in quorvel:::linkage_names)
        expect_identical(quorvel(x, linkage = name, t = 1)$params$linkage, name)
})

test_that("coordinates that defeat the distances are named: lost axes, lost precision", {
    # y spans less than a millionth of x: warned, with both spans
    w <- tryCatch(quorvel(cbind(x[, 1] * 1e6, x[, 2] * 1e-3)), quorvel_scale_warning = identity)
    expect_s3_class(w, "quorvel_warning")
    expect_match(conditionMessage(w), "^y spans [0-9.e+-]+ and x [0-9.e+-]+, less than a millionth of it")
    # a flat axis (an exact line, z = 0) and micro units are no lost axis
    for (ok in list(cbind(seq(0, 10, by = 0.1), 0), cbind(x, 0), x * 1e-6))
        expect_no_warning(quorvel(ok, t = 1))
    # at 1e15 doubles lie 0.125 apart: the 10-unit cloud falls onto shared values
    err <- tryCatch(quorvel(x + 1e15), error = identity)
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err),
                 "^the coordinates cannot hold the spacing of the points: at 1e\\+15 doubles are 0.125 apart")
    # copies of one point, the same in any units, have no spacing at all
    expect_error(quorvel(x[c(1, 1, 1), ]), "all 3 points lie at one place")
})

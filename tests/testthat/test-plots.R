# Pictures of real scenes: a palette that stays distinct, curve numbers at the curves' ends in
# place of a legend past 12 curves, rings only where few, and how the cover rule chose its cut.

# Calls of graphics functions during expr: for each name, a list per call of the arguments
# the tests look at (text.default for text(), plot.xy for points()).
drawn <- function(expr, names = c("legend", "text.default", "plot.xy", "abline", "mtext")) {
    seen <- new.env()
    wanted <- c("legend", "labels", "pch", "v", "h", "text")
    for (name in names) {
        seen[[name]] <- list()
        trace(name, bquote({
            args <- list()
            for (arg in .(wanted))
                if (exists(arg, inherits = FALSE) && !eval(call("missing", as.name(arg))))
                    args[[arg]] <- get(arg)
            assign(.(name), c(get(.(name), envir = .(seen)), list(args)), envir = .(seen))
        }), where = asNamespace("graphics"), print = FALSE)
    }
    file <- tempfile(fileext = ".pdf")
    grDevices::pdf(file)
    on.exit({
        grDevices::dev.off()
        unlink(file)
        for (name in names) untrace(name, where = asNamespace("graphics"))
    })
    force(expr)
    as.list(seen)
}

many <- quorvel(segments_cloud(40))
few <- quorvel(crossing_cloud()$points)

test_that("the palette keeps neighbouring curves apart and repeats no colour", {
    for (n in c(13, 40, 247)) {
        cols <- quorvel:::curve_colours(n)
        expect_length(unique(cols), n)
        rgb <- grDevices::col2rgb(cols)
        expect_gt(min(sqrt(colSums((rgb[, -1] - rgb[, -n])^2))), 60)
    }
    expect_identical(quorvel:::curve_colours(2), grDevices::hcl.colors(2, "Dark 3"))
})

test_that("past 12 curves the curves are numbered at an end, not listed in a legend", {
    seen <- drawn(plot(many))
    expect_length(seen$legend, 0L)
    labels <- Filter(function(a) identical(a$labels, seq_len(many$n_curves)), seen$text)
    expect_length(labels, 1L)
    seen <- drawn(plot(few))
    expect_length(seen$legend, 1L)
    expect_identical(seen$legend[[1]]$legend, c("curve 1", "curve 2", "noise", "on several curves"))
})

test_that("overlap rings are drawn only where they are few", {
    ringed <- function(obj, ...) {
        seen <- drawn(plot(obj, ...), "plot.xy")
        sum(vapply(seen$plot.xy, function(a) identical(a$pch, 1), logical(1)))
    }
    expect_identical(ringed(few), 1L)
    crowded <- few
    crowded$overlaps <- seq_len(200)
    expect_identical(ringed(crowded), 0L)
    expect_identical(ringed(crowded, rings = TRUE), 1L)
    expect_identical(ringed(few, rings = FALSE), 0L)
})

test_that("which = \"cover\" shows the coverage of every cut tried and the one taken", {
    seen <- drawn(plot(many, which = "cover"))
    cut <- Filter(function(a) !is.null(a$v), seen$abline)
    expect_identical(cut[[1]]$v, many$params$t_real)
    threshold <- Filter(function(a) !is.null(a$h), seen$abline)
    expect_equal(threshold[[1]]$h, 0.98 * max(many$cover$coverage) / length(many$labels))
    # the heights plot says the cut above the plot, not in a legend over the heights
    seen <- drawn(plot(many, which = "heights"))
    expect_length(seen$legend, 0L)
    expect_match(seen$mtext[[1]]$text, "cut distance t = ", fixed = TRUE)
    # a jump cut has no coverage to show; a 3-D result shows it as a 2-D one does
    seen <- drawn(plot(update(few, t = "jump"), which = "cover"))
    expect_match(seen$text.default[[1]]$labels, "not cut by the cover rule")
    helix <- cbind(cos(seq(0, 6 * pi, length.out = 300)), sin(seq(0, 6 * pi, length.out = 300)),
                   seq(0, 3, length.out = 300))
    r3 <- quorvel(helix)
    seen <- drawn(plot(r3, which = "cover"))
    expect_identical(Filter(function(a) !is.null(a$v), seen$abline)[[1]]$v, r3$params$t_real)
})

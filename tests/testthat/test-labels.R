# Labels as R users expect them: one curve per point (0 for noise) beside the list, and the
# user's column names, column order and row names kept.

cloud <- crossing_cloud()
x <- cloud$points

test_that("cluster is 0 for noise, the curve for points on one, the smallest id on several", {
    res <- quorvel(x, t = 1)
    expect_type(res$cluster, "integer")
    expect_length(res$cluster, nrow(x))
    expect_null(names(res$cluster))
    expect_true(all(res$cluster[res$noise] == 0L))
    expect_true(all(res$cluster[cloud$noise] == 0L))
    single <- lengths(res$labels) == 1L
    expect_identical(res$cluster[single], unlist(res$labels[single]))
    expect_gt(length(res$overlaps), 0)
    expect_identical(res$cluster[res$overlaps],
                     vapply(res$labels[res$overlaps], min, integer(1)))
    # the two lines are two curves, as cutree() would number two groups
    expect_identical(sort(unique(res$cluster)), 0:2)
    expect_identical(as.data.frame(res)$curve, res$cluster)
})

test_that("column names, column order and row names of the input are kept", {
    named <- x
    colnames(named) <- c("east", "north")
    rownames(named) <- sprintf("p%03d", seq_len(nrow(x)))
    res <- quorvel(named, t = 1)
    df <- as.data.frame(res)
    expect_identical(names(df), c("east", "north", "curve", "curves", "noise", "overlap"))
    expect_identical(rownames(df), rownames(named))
    expect_identical(as.data.frame(res, row.names = seq_len(nrow(x)))$east, named[, "east"],
                     ignore_attr = TRUE)

    # columns of other names in another order: used as given, names kept
    swapped <- data.frame(north = x[, 2], east = x[, 1])
    df2 <- as.data.frame(quorvel(swapped, t = 1))
    expect_identical(names(df2)[1:2], c("north", "east"))
    expect_identical(df2$north, x[, 2])

    # unnamed columns get x, y (z); names that clash with the added columns stay unique
    expect_identical(names(as.data.frame(quorvel(unname(x), t = 1)))[1:2], c("x", "y"))
    clash <- x
    colnames(clash) <- c("curve", "noise")
    expect_identical(names(as.data.frame(quorvel(clash, t = 1))),
                     c("curve", "noise", "curve.1", "curves", "noise.1", "overlap"))
})

test_that("the plots label their axes with the input's column names", {
    named <- x
    colnames(named) <- c("east", "north")
    helix <- cbind(lon = cos(seq(0, 4 * pi, length.out = 200)),
                   lat = sin(seq(0, 4 * pi, length.out = 200)),
                   depth = seq(0, 2, length.out = 200))
    seen <- new.env()
    trace("plot_curves_2d", bquote(assign("axes2", c(xlab, ylab), envir = .(seen))),
          where = asNamespace("quorvel"), print = FALSE)
    trace("persp.default", bquote(assign("axes3", c(xlab, ylab, zlab), envir = .(seen))),
          where = asNamespace("graphics"), print = FALSE)
    file <- tempfile(fileext = ".pdf")
    grDevices::pdf(file)
    on.exit({
        grDevices::dev.off()
        unlink(file)
        untrace("plot_curves_2d", where = asNamespace("quorvel"))
        untrace("persp.default", where = asNamespace("graphics"))
    })
    plot(quorvel(named, t = 1))
    expect_identical(seen$axes2, c("east", "north"))
    res3 <- quorvel(helix)
    plot(res3)
    expect_identical(seen$axes3, c("lon", "lat", "depth"))
    plot(res3, which = "projections")
    expect_identical(seen$axes2, c("lat", "depth"))
})

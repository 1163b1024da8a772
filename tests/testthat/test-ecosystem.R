# The verbs of R's ecosystem on a 2-D and a 3-D result: fitted() and nobs(), rgl's plot3d(),
# ggplot2's autoplot() and fortify(), broom's tidy(), glance() and augment().

plane <- quorvel(crossing_cloud()$points)
space <- quorvel(cbind(x = cos(seq(0, 6 * pi, length.out = 300)),
                       y = sin(seq(0, 6 * pi, length.out = 300)), z = seq(0, 3, length.out = 300)))
results <- list("2-D" = plane, "3-D" = space)

test_that("fitted() is the curve of every point and nobs() the number of points", {
    for (res in results) {
        expect_identical(fitted(res), res$cluster)
        expect_identical(nobs(res), length(res$labels))
    }
})

test_that("ggplot2: fortify() gives the points with their curve, autoplot() draws them", {
    skip_if_not_installed("ggplot2")
    for (name in names(results)) {
        res <- results[[name]]
        d <- ggplot2::fortify(res)
        expect_identical(names(d)[seq_len(ncol(res$points))], c("x", "y", "z")[seq_len(ncol(res$points))])
        expect_identical(is.na(d$curve), res$cluster == 0L, label = name)
        expect_identical(as.integer(as.character(d$curve[!d$noise])), res$cluster[res$cluster > 0L])
        for (which in c("curves", "heights", "cover")) {
            p <- ggplot2::autoplot(res, which = which)
            expect_s3_class(p, "ggplot")
            file <- tempfile(fileext = ".pdf")
            grDevices::pdf(file)
            expect_silent(print(p))
            grDevices::dev.off()
            unlink(file)
        }
        built <- ggplot2::ggplot_build(ggplot2::autoplot(res))
        expect_identical(sum(vapply(built$data[1:2], nrow, integer(1))), length(res$labels))
    }
    many <- ggplot2::autoplot(quorvel(segments_cloud(40)))
    expect_identical(many$scales$get_scales("colour")$guide, "none")
    expect_true(any(vapply(many$layers, function(l) inherits(l$geom, "GeomText"), logical(1))))
})

test_that("rgl: plot3d() draws the points in their colours", {
    # no display: rgl's null device, which rgl reads as it loads (skip_if_not_installed
    # loads it)
    Sys.setenv(RGL_USE_NULL = "TRUE")
    skip_if_not_installed("rgl")
    old <- options(rgl.useNULL = TRUE)
    on.exit(options(old))
    for (res in results) {
        rgl::open3d()
        ids <- rgl::plot3d(res)
        drawn <- rgl::rgl.attrib(ids[["data"]], "colors")
        expect_identical(nrow(drawn), length(res$labels))
        rgl::close3d()
    }
    rgl::open3d()
    rgl::plot3d(quorvel(segments_cloud(40)))
    expect_true("text" %in% rgl::ids3d()$type)
    rgl::close3d()
})

test_that("broom: tidy() per curve, glance() per run, augment() per point", {
    skip_if_not_installed("broom")
    for (res in results) {
        tidied <- broom::tidy(res)
        expect_identical(nrow(tidied), res$n_curves)
        expect_identical(tidied$points, lengths(res$curves))
        g <- broom::glance(res)
        expect_identical(nrow(g), 1L)
        expect_identical(g$curves, res$n_curves)
        expect_identical(g$points, length(res$labels))
        a <- broom::augment(res)
        expect_identical(nrow(a), length(res$labels))
        expect_identical(as.integer(as.character(a$.cluster)), res$cluster)
        expect_identical(a$.noise, res$cluster == 0L)
    }
    a <- broom::augment(plane, data = data.frame(crossing_cloud()$points, id = 1:210))
    expect_identical(a$id, 1:210)
    fresh <- broom::augment(plane, newdata = data.frame(x = c(2, 9), y = c(2, 5.5)))
    expect_identical(fresh$.curves, c(paste(predict(plane, cbind(2, 2))[[1]], collapse = ";"), ""))
    expect_error(broom::augment(plane, data = crossing_cloud()$points[1:5, ]), "`data` has 5 rows")
})

# What each curve is (curves(): length, gap, closed, the line, arc or helix that fits it) and
# the curves that new points lie on (predict()).

shapes <- with_seed(7, {
    u <- seq(0, 20, by = 0.1)
    line <- cbind(x = u, y = 0.5 * u) + stats::rnorm(2 * length(u), sd = 0.01)
    a <- seq(0, 2 * pi, length.out = 400)[-400]
    circle <- cbind(x = 30 + 5 * cos(a), y = 5 * sin(a)) + stats::rnorm(2 * length(a), sd = 0.01)
    list(plane = rbind(line, circle))
})
helix <- with_seed(8, {
    a <- seq(0, 6 * pi, length.out = 600)
    cbind(x = 2 * cos(a), y = 2 * sin(a), z = 1.5 * a / (2 * pi)) +
        stats::rnorm(1800, sd = 0.01)
})

test_that("curves() tells a line, a closed circle and a helix with their parameters", {
    res <- quorvel(shapes$plane)
    expect_identical(res$n_curves, 2L)
    table <- curves(res)
    expect_s3_class(table, "data.frame")
    expect_identical(table$points, lengths(res$curves))
    line <- table[which.max(table$direction_x), ]
    expect_identical(line$shape, "straight")
    expect_false(line$closed)
    expect_equal(line$length, sqrt(20^2 + 10^2), tolerance = 0.02)
    expect_equal(c(line$direction_x, line$direction_y), c(2, 1) / sqrt(5), tolerance = 1e-3)
    circle <- table[table$shape == "arc", ]
    expect_identical(nrow(circle), 1L)
    expect_true(circle$closed)
    expect_equal(circle$radius, 5, tolerance = 0.01)
    expect_equal(c(circle$centre_x, circle$centre_y), c(30, 0), tolerance = 0.01)
    expect_equal(circle$length, 2 * pi * 5, tolerance = 0.03)
    expect_lt(circle$gap, 0.3)

    h <- curves(quorvel(helix))
    expect_identical(nrow(h), 1L)
    expect_identical(h$shape, "helix")
    expect_equal(h$radius, 2, tolerance = 0.02)
    expect_equal(h$pitch, 1.5, tolerance = 0.02)
    expect_lt(sqrt(sum((c(h$axis_x, h$axis_y, h$axis_z) - c(0, 0, 1))^2)), 0.03)
    expect_equal(h$length, 3 * sqrt((2 * pi * 2)^2 + 1.5^2), tolerance = 0.03)
    expect_false(h$closed)
    # a straight 3-D track
    track <- cbind(x = seq(0, 10, by = 0.05), y = 0, z = seq(0, 5, by = 0.025)) +
        with_seed(9, stats::rnorm(603, sd = 0.005))
    s <- curves(quorvel(track))
    expect_identical(s$shape, "straight")
    expect_equal(c(s$direction_x, s$direction_y, s$direction_z), c(2, 0, 1) / sqrt(5),
                 tolerance = 1e-3)

    # the largest gap of a line cut only by t, where the hole does not split it
    u <- c(seq(0, 4, by = 0.05), seq(5, 9, by = 0.05))
    holed <- quorvel(cbind(x = u, y = 0.3 * u + 0.002 * sin(7 * u)), t = 1)
    expect_equal(curves(holed)$gap, sqrt(1 + 0.09), tolerance = 0.01)
    # no curves: a table of none
    expect_identical(nrow(curves(quorvel(cbind(c(0, 1, 0, 1), c(0, 0, 1, 1))))), 0L)
})

test_that("predict() gives new points the curves whose band they lie in", {
    cloud <- read.csv(system.file("extdata", "crossing-lines.csv", package = "quorvel"))
    res <- quorvel(cloud)
    expect_identical(predict(res, res$points), res$labels)
    expect_identical(predict(res), res$labels)
    on_line <- res$cluster[which.min(abs(cloud$y - (0.6 * cloud$x + 1)) + (res$cluster == 0) * 99)]
    on_arc <- setdiff(1:2, on_line)
    new <- data.frame(id = 1:5, y = c(2.2, 8 - 0.9 * 8 + 0.03 * 9, 8, 3.80, 4.1),
                      x = c(2, 8, 1, 4.67, 2))
    expect_identical(predict(res, new), list(on_line, on_arc, integer(0), 1:2, integer(0)))
    expect_error(predict(res, cbind(1, 2, 3)), "`newdata` has 3 coordinates, the result 2",
                 class = "quorvel_argument_error")
    expect_identical(predict(res, cloud[0, ]), list())
    # a 3-D curve, and a point beside it
    r3 <- quorvel(helix)
    expect_identical(predict(r3, rbind(c(2, 0, 0), c(0, 2, 0.375), c(0, 0, 1))),
                     list(1L, 1L, integer(0)))
})

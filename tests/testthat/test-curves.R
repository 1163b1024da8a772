# Curve finding end to end on small synthetic clouds.

test_that("two crossing lines: both found, the crossing on both, the noise on none", {
    cloud <- crossing_cloud()
    res <- quorvel(cloud$points, t = 1)
    expect_identical(res$n_curves, 2L)
    majority <- function(rows) {
        ids <- unlist(res$labels[rows])
        as.integer(names(which.max(table(ids))))
    }
    rising <- majority(cloud$rising)
    falling <- majority(cloud$falling)
    expect_false(rising == falling)
    # nearly every point of a line carries that line's curve
    on_curve <- function(rows, id) mean(vapply(res$labels[rows], function(l) id %in% l, logical(1)))
    expect_gt(on_curve(cloud$rising, rising), 0.9)
    expect_gt(on_curve(cloud$falling, falling), 0.9)
    # the point at the crossing carries both labels; every point on both lies near it
    d <- sqrt(rowSums((cloud$points - 5)^2))
    expect_setequal(res$labels[[which.min(d)]], c(rising, falling))
    expect_true(all(d[res$overlaps] < 0.5))
    expect_identical(res$labels[cloud$noise], rep(list(integer(0)), length(cloud$noise)))
})

test_that("gap splitting cuts a line with a hole into two curves", {
    u <- c(seq(0, 4, by = 0.1), seq(6, 10, by = 0.1))
    line <- cbind(u, 0.01 * sin(seq_along(u)))
    whole <- quorvel(line, t = 1)
    expect_identical(whole$n_curves, 1L)
    split <- quorvel(line, t = 1, dmax = 5)
    expect_identical(split$n_curves, 2L)
    expect_true(all(line[split$curves[[1]], 1] < 5))
    expect_true(all(line[split$curves[[2]], 1] > 5))
})

# Clouds sampled more densely than their curves are wide: the front end thins them under the
# cover rule, a re-cut of a thinned run gives what a fresh call gives, and thin = 0 or a
# radius overrides the choice.

# A line about 0.1 apart along it and 0.5 across, and one 1 apart and 0.1 across.
strip <- local({
    set.seed(11)
    s <- runif(1000, 0, 100)
    cbind(x = s, y = 0.3 * s) + matrix(rnorm(2000, sd = 0.5), ncol = 2)
})

test_that("a line sampled much more densely than it is wide is one curve, not pieces", {
    res <- quorvel(strip)
    expect_identical(res$n_curves, 1L)
    expect_gt(length(res$curves[[1]]), 990L)
    expect_gt(res$params$thin_real, 0)
    expect_lt(res$params$kept, nrow(strip))
    expect_output(print(res), sprintf("thinned to %d of 1000 points", as.integer(res$params$kept)),
                  fixed = TRUE)
    expect_identical(with(summary(res)$parameters, given[parameter == "thin"]), "auto")
    # the triplets name points of the cloud
    expect_true(all(res$triplets >= 1L & res$triplets <= nrow(strip)))
    # without thinning the strip falls apart
    whole <- quorvel(strip, thin = 0)
    expect_identical(whole$params$thin_real, 0)
    expect_gt(whole$n_curves, 2L)
    # scale-free, like every choice of the cover rule
    expect_identical(quorvel(strip * 1000)$labels, res$labels)
})

test_that("a thinned run re-cuts to the labels of a fresh call, and other rules do not thin", {
    res <- quorvel(strip)
    for (setting in list(list(m = 3), list(dmax = 20))) {
        updated <- do.call(update, c(list(res), setting))
        fresh <- do.call(quorvel, c(list(strip), setting))
        expect_identical(updated$labels, fresh$labels)
        expect_identical(updated$triplets, res$triplets)
    }
    jump <- update(res, t = "jump")
    expect_identical(jump$params$thin_real, 0)
    expect_identical(jump$labels, quorvel(strip, t = "jump")$labels)
    expect_identical(update(jump, t = "cover")$labels, res$labels)
    # a radius given thins for every rule
    given <- quorvel(strip, t = "jump", thin = 4)
    expect_gt(given$params$thin_real, 0)
    expect_identical(update(given, m = 3)$labels, quorvel(strip, t = "jump", thin = 4, m = 3)$labels)
})

test_that("clouds of curves sparser than they are wide are not thinned", {
    x <- read.csv(system.file("extdata", "crossing-lines.csv", package = "quorvel", mustWork = TRUE))
    res <- quorvel(x)
    expect_identical(res$params$thin_real, 0)
    expect_identical(res$labels, quorvel(x, thin = 0)$labels)
    expect_false(any(grepl("thinned", capture.output(print(res)))))
})

# The default cut (the cover rule), re-cutting a run with update() and the dendrogram as hclust.

sample_cloud <- function(name) read.csv(system.file("extdata", name, package = "quorvel", mustWork = TRUE))

test_that("the sample clouds keep two curves each, whatever their scale", {
    for (name in c("crossing-lines.csv", "helices.csv")) {
        x <- sample_cloud(name)
        res <- quorvel(x)
        expect_identical(res$n_curves, 2L, label = name)
        expect_identical(res$params$rule, "cover")
        expect_true(is.finite(res$params$t_real))
        for (scale in c(1000, 0.001))
            expect_identical(quorvel(x * scale)$labels, res$labels, label = paste(name, scale))
    }
    expect_identical(quorvel(x, t = NULL)$labels, quorvel(x)$labels)
})

test_that("print and summary say which rule chose the cut", {
    x <- sample_cloud("crossing-lines.csv")
    res <- quorvel(x)
    expect_output(print(res), "t = chosen by the cover rule (cut at ", fixed = TRUE)
    expect_output(print(res), "gap splitting at 12x each curve's median spacing", fixed = TRUE)
    expect_output(print(update(res, t = "jump")), "t = chosen by the jump rule (cut at ", fixed = TRUE)
    expect_identical(with(summary(res)$parameters, given[parameter == "t"]), "cover")
})

test_that("t = cover(the printed cut) gives the default's curves back; a number only cuts", {
    scenes <- c(lapply(c("helices_interleaved", "tracks_curved", "parallel", "circle_tangent"),
                       quorvel:::quality_scene, regime = "random", seed = 3L),
                list(list(points = strip_cloud(), ordered = FALSE)))
    for (scene in scenes) {
        res <- quorvel(scene$points, ordered = scene$ordered)
        printed <- signif(res$params$t_real, 4)
        expect_output(print(res), sprintf("the same curves again: t = cover(%s)", format(printed)),
                      fixed = TRUE)
        again <- update(res, t = cover(printed))
        expect_identical(again$labels, res$labels)
        expect_identical(again$params$rule, "cover_at")
        expect_identical(again$params$t_real, res$params$t_real)
        expect_output(print(again), sprintf("t = %s, finished as the cover rule finishes its cut",
                                            format(printed)), fixed = TRUE)
        fresh <- quorvel(scene$points, ordered = scene$ordered, t = cover(printed))
        expect_identical(fresh$labels, res$labels)
        expect_identical(fresh$params$thin_real, res$params$thin_real)
        # and back to the rule itself from the re-cut
        expect_identical(update(again, t = cover())$labels, res$labels)
    }
    expect_output(print(summary(res)), "The same curves again: t = cover(", fixed = TRUE)
    expect_identical(with(summary(again)$parameters, given[parameter == "t"]),
                     sprintf("cover(%s)", format(printed)))
    # a plain number cuts the dendrogram there and finishes nothing: other curves
    cut_only <- update(quorvel(scenes[[1]]$points), t = signif(quorvel(scenes[[1]]$points)$params$t_real, 4))
    expect_false(identical(cut_only$labels, quorvel(scenes[[1]]$points)$labels))
    for (bad in list(cover(-1), cover(NA), cover("a"), cover(1:2)))
        expect_error(update(res, t = bad), "cover\\(\\) takes a single finite height >= 0",
                     class = "quorvel_argument_error")
    expect_identical(cover(), "cover")
})

test_that("update() re-cuts to the labels of a fresh call, without running again", {
    cloud <- crossing_cloud()
    res <- local({
        pts <- cloud$points
        quorvel(pts)
    })
    # pts is gone: a rerun of the call would fail, a re-cut does not need it
    settings <- list(list(t = "jump"), list(t = 1), list(t = 1, dmax = 3), list(m = 12),
                     list(dmax = 2), list(dmax = 0.3, dmax_dnn = FALSE), list(t = "jump", m = 2),
                     list(t = 1e9), list(t = 0))
    for (setting in settings) {
        updated <- do.call(update, c(list(res), setting))
        fresh <- do.call(quorvel, c(list(cloud$points), setting))
        label <- paste(names(setting), unlist(setting), collapse = ", ")
        expect_identical(updated$labels, fresh$labels, label = label)
        expect_identical(updated$params, fresh$params, label = label)
        expect_identical(updated$triplets, res$triplets)
        expect_identical(updated$cdist, res$cdist)
        # back to the defaults from the re-cut
        back <- update(updated, t = "cover", m = 5, dmax = NULL)
        expect_identical(back$labels, res$labels, label = label)
    }
    expect_identical(update(res, t = 1)$call[["t"]], 1)
    expect_identical(update(res, t = 1, evaluate = FALSE)[["t"]], 1)
})

test_that("update() with other arguments runs the call again", {
    x <- crossing_cloud()$points
    res <- quorvel(x, t = 1)
    expect_identical(update(res, k = 12)$labels, quorvel(x, t = 1, k = 12)$labels)
    expect_identical(update(res, k = 12, t = "jump")$labels, quorvel(x, t = "jump", k = 12)$labels)
    expect_error(update(res, 3), "must be named")
    expect_error(update(res, t = "auto"), class = "quorvel_argument_error")
    expect_error(update(res, m = 0), class = "quorvel_argument_error")
})

test_that("as.hclust gives the triplet dendrogram that the given cut cuts", {
    x <- crossing_cloud()$points
    res <- quorvel(x, t = 1)
    hc <- as.hclust(res)
    expect_s3_class(hc, "hclust")
    expect_identical(hc$height, res$cdist)
    expect_setequal(hc$order, seq_len(nrow(res$triplets)))
    expect_identical(nrow(hc$merge), nrow(res$triplets) - 1L)
    # the clusters of at least m triplets below t are the curves
    sizes <- table(stats::cutree(hc, h = 1))
    expect_identical(sum(sizes >= 5), res$n_curves)
    expect_length(stats::cutree(hc, k = 3), nrow(res$triplets))
    expect_error(as.hclust(quorvel(cbind(c(0, 1, 0, 1), c(0, 0, 1, 1)))), "fewer than two triplets")
})

test_that("exactly collinear points are one curve; no triplets is all noise", {
    line <- cbind(seq(0, 10, by = 0.1), 0)
    res <- quorvel(line)
    expect_identical(res$n_curves, 1L)
    expect_identical(res$curves[[1]], seq_len(nrow(line)))
    # the jump rule as well: its heights are rounding (1e-30 to 1e-14), where it found jumps
    # that cut a line into overlapping pieces
    u <- seq(0, 1, length.out = 100)
    for (exact in list(line, cbind(3 + 2 * (1:100), 5 + (1:100)), cbind(u, u, u))) {
        jumped <- quorvel(exact, t = "jump")
        expect_identical(jumped$curves, list(seq_len(nrow(exact))))
        expect_true(jumped$no_jump)
    }
    square <- quorvel(cbind(c(0, 1, 0, 1), c(0, 0, 1, 1)))
    expect_identical(square$n_curves, 0L)
    expect_true(is.nan(square$params$t_real))
})

test_that("with ordered points a self-crossing curve is one curve, fresh and re-cut", {
    scene <- quorvel:::quality_scene("spiral_ordered", "random", seed = 11011L)
    res <- quorvel(scene$points, ordered = TRUE)
    expect_identical(quorvel:::quality_score(res$labels, scene$truth)$recall, 1)
    expect_true(res$ordered)
    # the re-cut judges by the order as the run did
    expect_identical(update(update(res, t = "jump"), t = "cover")$labels, res$labels)
    # without the order the crossing splits it
    plain <- quorvel(scene$points)
    expect_false(plain$ordered)
    expect_lt(quorvel:::quality_score(plain$labels, scene$truth)$recall, 1)
})

test_that("triplets across neighbouring turns are skipped, so interleaved helices come out whole", {
    # Two helices of radius 10 whose turns pass 4 apart: every point lies exactly in line with
    # the points of the other helix above and below it.
    helix <- function(phase) {
        u <- seq(0, 1, length.out = 252)
        cbind(10 * cos(phase + 8 * pi * u), 10 * sin(phase + 8 * pi * u), 32 * u)
    }
    x <- rbind(helix(0), helix(pi))
    res <- quorvel(x)
    expect_false(res$params$rungs)
    expect_identical(lapply(res$curves, sort), list(1:252, 253:504))
    kept <- update(res, rungs = TRUE)
    expect_true(kept$params$rungs)
    # the rungs go into the clustering (on these exact helices the weighing of the cuts then
    # still finds both)
    expect_false(identical(kept$triplets, res$triplets))
    expect_identical(kept$labels, quorvel(x, rungs = TRUE)$labels)
    expect_identical(with(summary(kept)$parameters, given[parameter == "rungs"]), "kept")
    expect_error(quorvel(x, rungs = NA), "rungs", class = "quorvel_error")
})

test_that("the cut beside the chosen one is taken where its curves describe the cloud shorter", {
    # Three lines 2 apart, where the chosen cut leaves the lines in fragments and the cut below
    # gives them whole; a 3-D helix pair, where the cut above joins the fragments of each helix.
    cases <- list(list(kind = "parallel", regime = "even", seed = 34003L, noise = 0.1, jitter = 0.1),
                  list(kind = "helices_separated", regime = "random", seed = 18016L, noise = 0.3,
                       jitter = 0.3))
    for (case in cases) {
        scene <- do.call(quorvel:::quality_scene, case)
        res <- quorvel(scene$points)
        score <- quorvel:::quality_score(res$labels, scene$truth)
        expect_identical(score$recall, 1, label = case$kind)
        expect_identical(res$n_curves, scene$n_curves, label = case$kind)
        # the re-cut weighs the same cuts, whatever the number of threads
        expect_identical(update(update(res, t = "jump"), t = "cover")$labels, res$labels)
        expect_identical(quorvel(scene$points, threads = 1)$labels, res$labels)
    }
})

test_that("a piece that steps over from one parallel line to the next is not taken for a curve", {
    # Three lines 3 and 4 apart: the cut took a stretch of one line and the next stretch of its
    # neighbour for one piece (its tree steps over between them, turning gently), and the
    # lines came out as curves that switch between them (one line of three found).
    cases <- list(list(regime = "even", seed = 38003L, noise = 0.1, jitter = 0.3),
                  list(regime = "even", seed = 32003L, noise = 0.3, jitter = 0.2),
                  list(regime = "random", seed = 33004L, noise = 0.2, jitter = 0.2))
    for (case in cases) {
        scene <- do.call(quorvel:::quality_scene, c(list("parallel"), case))
        score <- quorvel:::quality_score(quorvel(scene$points)$labels, scene$truth)
        expect_identical(score$recall, 1, label = paste(case$regime, case$seed))
    }
})

test_that("a curve sampled at random is followed across the long gaps such sampling leaves", {
    # Two helices far apart, their points at random positions: one helix had a stretch of ten
    # points between gaps of four and six spacings, too sparse for triplets, and came out as
    # two curves (one helix of two found) before a walk looked past such gaps.
    cases <- list(list(seed = 11016L, jitter = 0.3), list(seed = 34016L, jitter = 0.2),
                  list(seed = 47016L, jitter = 0.3))
    for (case in cases) {
        scene <- do.call(quorvel:::quality_scene,
                         c(list("helices_separated", regime = "random", noise = 0.3), case))
        score <- quorvel:::quality_score(quorvel(scene$points)$labels, scene$truth)
        expect_identical(score$recall, 1, label = case$seed)
    }
})

test_that("curves a few spacings apart are followed as tracks where the pieces step between them", {
    # Interleaved helices (turns 4-5 apart) and three lines 2 apart, their points at random
    # along them: gaps along a curve are as long as the distance to the next, and the finished
    # pieces stepped over to it (no helix and one line of three found). The tracks keep to
    # their curves; print and summary say they were taken, and a re-cut takes them again.
    cases <- list(list(kind = "helices_interleaved", seed = 11014L, noise = 0.3, jitter = 0.3),
                  list(kind = "helices_interleaved", seed = 12014L, noise = 0.2, jitter = 0.3),
                  list(kind = "parallel", seed = 12004L, noise = 0.3, jitter = 0.1))
    for (case in cases) {
        scene <- do.call(quorvel:::quality_scene, c(case, regime = "random"))
        res <- quorvel(scene$points)
        expect_identical(quorvel:::quality_score(res$labels, scene$truth)$recall, 1,
                         label = case$seed)
        expect_true(res$cover$tracks, label = case$seed)
        expect_identical(update(update(res, t = "jump"), t = "cover")$labels, res$labels)
    }
    expect_match(paste(capture.output(print(res)), collapse = " "), "its pieces followed as tracks")
    expect_match(summary(res)$parameters$used[summary(res)$parameters$parameter == "t"], "(tracks)",
                 fixed = TRUE)
    # a gap given splits the tracks as it splits pieces: no curve spans a longer one
    scene <- quorvel:::quality_scene("helices_interleaved", "random", seed = 11014L, noise = 0.3,
                                     jitter = 0.3)
    split <- quorvel(scene$points, dmax = 3, dmax_dnn = FALSE)
    expect_true(split$cover$tracks)
    for (rows in split$curves)
        expect_lte(max(stats::hclust(stats::dist(scene$points[rows, ]), "single")$height), 3)
    # the sample clouds are described as well by their finished pieces
    sample <- quorvel(read.csv(system.file("extdata", "crossing-lines.csv", package = "quorvel")))
    expect_false(sample$cover$tracks)
    expect_no_match(paste(capture.output(print(sample)), collapse = " "), "tracks")
})

test_that("curves among dense noise are found without the noise hanging off them", {
    # Ten 3-D tracks among 10,000 noise points: smoothing pulls the noise near a track onto
    # it, and those points hang off the track's tree as branches its longest path does not
    # carry; two of the tracks were not found (recall 0.8) before such points were left out.
    # Among 3,000 (seed 1) the tracks' points lie in tubes as wide as their spacing, where a
    # path drifts across the tube over a few spacings: one track was taken for two curves side
    # by side when only short stretches judged whether a path steps over to another curve.
    # Among 20,000 the pieces of noise that line up by chance grow with the cut and carried
    # the coverage far above the cut that holds the tracks (half of them found) before such
    # pieces stopped counting.
    cases <- list(c(noise = 10000, seed = 2, recall = 1), c(noise = 3000, seed = 1, recall = 1),
                  c(noise = 20000, seed = 1, recall = 0.8))
    for (case in cases) {
        set.seed(case[["seed"]])
        tracks <- lapply(1:10, function(k) {
            p0 <- runif(3, 20, 80)
            v <- rnorm(3)
            v <- v / sqrt(sum(v^2))
            sweep(outer(runif(300, -25, 25), v), 2, p0, "+") +
                matrix(rnorm(900, 0, 0.1), ncol = 3)
        })
        x <- rbind(do.call(rbind, tracks), matrix(runif(3 * case[["noise"]], 0, 100), ncol = 3))
        truth <- c(as.list(rep(1:10, each = 300)), rep(list(integer(0)), case[["noise"]]))
        score <- quorvel:::quality_score(quorvel(x)$labels, truth)
        expect_gte(score$recall, case[["recall"]], label = paste(case, collapse = "/"))
        expect_gt(score$noise_f1, 0.99)
    }
})

test_that("a line two pixels wide is one curve, not two alike", {
    # its two edges made two pieces whose bands each took the whole line
    t <- seq(0, 1, length.out = 81)
    across <- c(-30, 80) / sqrt(30^2 + 80^2)
    x <- unique(rbind(round(cbind(80 * t, 30 * t)),
                      round(cbind(80 * t + across[1], 30 * t + across[2]))))
    res <- quorvel(x)
    expect_identical(res$n_curves, 1L)
    expect_true(all(lengths(res$labels) == 1L))
})

test_that("points that line up by chance in noise are not taken for curves", {
    # Uniform noise alone, and a line among more than twice as many noise points: walking on
    # and banding made dozens of curves of the noise before they were weighed against it.
    set.seed(11)
    noise <- matrix(runif(1000, 0, 100), 500)
    expect_identical(quorvel(noise)$n_curves, 0L)
    noise <- matrix(runif(1500, 0, 100), 500)
    expect_identical(quorvel(noise)$n_curves, 0L)
    # Denser noise in a cube: chance curves covered every point, so there was no noise to
    # weigh any one of them against (69 curves before they were weighed as a group).
    set.seed(1)
    noise <- matrix(runif(9000, 0, 100), ncol = 3)
    expect_identical(quorvel(noise)$n_curves, 0L)
    # The same points flat, given with a little z: in z the noise is as narrow as any curve
    # (18 chance curves before such a cloud was measured as the 2-D one it is).
    noise[, 3] <- noise[, 3] / 10000
    expect_identical(quorvel(noise)$n_curves, 0L)

    set.seed(12)
    line <- cbind(seq(0, 100, length.out = 200), 50 + rnorm(200, sd = 0.1))
    x <- rbind(line, matrix(runif(934, 0, 100), 467))
    on_line <- seq_len(nrow(x)) <= 200
    res <- quorvel(x)
    expect_identical(res$n_curves, 1L)
    held <- lengths(res$labels) > 0
    expect_gte(sum(held & on_line) / sum(held | on_line), 0.95)
    expect_lte(mean(held[!on_line]), 0.02)
    expect_identical(quorvel(x * 1000)$labels, res$labels)
    expect_identical(update(update(res, t = "jump"), t = "cover")$labels, res$labels)
})

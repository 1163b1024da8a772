# The quality benchmark's ground: its scorer and its scene generator.

score <- quorvel:::quality_score
scene <- quorvel:::quality_scene

test_that("the scorer gives perfect labels full marks, whatever their numbering", {
    s <- scene("crossing", "random", seed = 3L, noise = 0.2, jitter = 0.3)
    expect_gt(sum(lengths(s$truth) > 1L), 0L)
    renumbered <- lapply(s$truth, function(l) sort(c(7L, 2L)[l]))
    for (found in list(s$truth, renumbered)) {
        got <- score(found, s$truth)
        expect_equal(got[c("recall", "mean_jaccard", "noise_f1", "n_true", "n_found")],
                     list(recall = 1, mean_jaccard = 1, noise_f1 = 1, n_true = 2L, n_found = 2L))
    }
})

test_that("all noise finds nothing and scores the noise by its F1", {
    truth <- list(1L, 1L, 1L, 2L, 2L, integer(0), integer(0), c(1L, 2L))
    got <- score(rep(0L, 8), truth)
    expect_equal(got$recall, 0)
    expect_equal(got$mean_jaccard, 0)
    # precision 2 / 8, recall 2 / 2
    expect_equal(got$noise_f1, 2 * (2 / 8) * 1 / (2 / 8 + 1))
    expect_equal(score(rep(0L, 3), list(integer(0), integer(0), integer(0)))$noise_f1, 1)
    expect_equal(score(c(1L, 1L, 1L), list(integer(0), integer(0), integer(0)))$noise_f1, 0)
})

test_that("a curve counts as found at Jaccard 0.8 and not below", {
    truth <- as.list(rep(1L, 100))
    cases <- list(
        list(found = rep(1:2, c(80, 20)), recall = 1, best = 0.8),
        list(found = rep(1:2, c(79, 21)), recall = 0, best = 0.79),
        list(found = rep(1:2, c(50, 50)), recall = 0, best = 0.5),
        list(found = c(rep(1L, 90), rep(0L, 10)), recall = 1, best = 0.9))
    for (case in cases) {
        got <- score(case$found, truth)
        expect_equal(got$recall, case$recall)
        expect_equal(got$best, case$best)
    }
    # Two curves merged into one: each has Jaccard 1/2 with it.
    expect_equal(score(rep(1L, 10), as.list(rep(1:2, 5)))$best, c(0.5, 0.5))
})

test_that("a point on two true curves counts for each of them", {
    truth <- list(1L, 1L, 1L, 1L, c(1L, 2L), 2L, 2L, 2L, 2L)
    # The shared point given to the first curve only: the second keeps 4 of its 5 points.
    got <- score(c(1L, 1L, 1L, 1L, 1L, 2L, 2L, 2L, 2L), truth)
    expect_equal(got$best, c(1, 0.8))
    expect_equal(got$recall, 1)
    # Labels as a list with the shared point on both found curves score full marks.
    expect_equal(score(list(3L, 3L, 3L, 3L, c(3L, 5L), 5L, 5L, 5L, 5L), truth)$best, c(1, 1))
    expect_error(score(1:3, truth), "found labels for 3 points, truth for 9")
})

test_that("the truth is the drawing curve plus every curve within three jitters", {
    s <- scene("crossing", "even", seed = 5L, noise = 0.3, jitter = 0.3)
    # The curves are two segments: measure the distances directly.
    to_segment <- function(p, a, b) {
        d <- b - a
        w <- pmin(1, pmax(0, drop(sweep(p, 2, a) %*% d) / sum(d * d)))
        sqrt(rowSums((sweep(p, 2, a) - outer(w, d))^2))
    }
    for (c in 1:2) {
        ends <- s$curves[[c]][c(1, nrow(s$curves[[c]])), ]
        near <- to_segment(s$points, ends[1, ], ends[2, ]) <= s$tol[c]
        on <- vapply(s$truth, function(l) c %in% l, logical(1))
        expect_identical(on, s$origin == c | near)
    }
    expect_equal(s$tol, 3 * 0.3 * s$spacing)
    both <- which(lengths(s$truth) == 2L)
    expect_gt(length(both), 0L)
    expect_true(all(lengths(s$truth[s$origin > 0L]) >= 1L))
    expect_true(any(s$origin == 0L & lengths(s$truth) == 0L))
})

test_that("every kind builds in both regimes with consistent truth", {
    three_d <- c("helices_interleaved", "helices_separated", "tracks_straight", "tracks_curved")
    for (kind in quorvel:::quality_kinds) {
        for (regime in c("even", "random")) {
            s <- scene(kind, regime, seed = 9L, noise = 0.2, jitter = 0.2)
            expect_equal(ncol(s$points), if (kind %in% three_d) 3L else 2L, info = kind)
            expect_length(s$truth, nrow(s$points))
            ids <- unlist(s$truth)
            expect_true(all(ids %in% seq_len(s$n_curves)), info = kind)
            expect_setequal(unique(ids), seq_len(s$n_curves))
            expect_true(all(mapply(function(l, o) o == 0L || o %in% l, s$truth, s$origin)), info = kind)
            expect_equal(mean(s$origin == 0L), 0.2, tolerance = 0.02, info = kind)
            expect_identical(s$ordered, kind == "spiral_ordered")
        }
    }
    expect_error(scene("spiral"), "unknown scene kind \"spiral\"")
    expect_error(scene("crossing", "uneven"), "unknown sampling regime")
})

test_that("even sampling spaces the points equally, random sampling does not", {
    even <- quorvel:::draw_arc_lengths(100, 1, "even")
    expect_equal(diff(even), rep(1, 99))
    random <- quorvel:::with_seed(1L, quorvel:::draw_arc_lengths(100, 1, "random"))
    expect_length(random, 100L)
    expect_gt(sd(diff(random)), 0.5)
})

test_that("an ordered scene lists the curve's points in the order they lie along it", {
    s <- scene("spiral_ordered", "random", seed = 2L, noise = 0.1, jitter = 0)
    on <- s$points[s$origin == 1L, ]
    poly <- s$curves[[1]]
    # With no jitter every point lies on the polyline; its vertex index never goes back.
    nearest <- apply(on, 1, function(p) which.min(colSums((t(poly) - p)^2)))
    expect_true(all(diff(nearest) >= 0L))
    expect_true(any(diff(s$origin) != 0L & s$origin[-1] == 0L & s$origin[-length(s$origin)] == 1L))
})

test_that("seeds reproduce scenes, scaling keeps the truth, and the caller's random state stays", {
    set.seed(42)
    before <- .Random.seed
    a <- scene("sine_line", "random", seed = 7L)
    expect_identical(.Random.seed, before)
    expect_identical(scene("sine_line", "random", seed = 7L), a)
    expect_false(identical(scene("sine_line", "random", seed = 8L)$points, a$points))
    for (k in c(1000, 0.001)) {
        scaled <- scene("sine_line", "random", seed = 7L, scale = k)
        expect_equal(scaled$points, a$points * k)
        expect_identical(scaled$truth, a$truth)
        expect_equal(scaled$tol, a$tol * k)
    }
})

test_that("the tuning and validation sets cover every kind in both regimes and share no scene", {
    tuning <- quorvel:::quality_scene_plan(11L)
    validation <- quorvel:::quality_scene_plan(12L)
    for (plan in list(tuning, validation)) {
        base <- plan[plan$scale == 1, ]
        expect_equal(nrow(base), 2L * length(quorvel:::quality_kinds))
        expect_equal(nrow(unique(base[c("kind", "regime")])), nrow(base))
        expect_setequal(plan$scale[plan$scale != 1], c(1000, 0.001))
        expect_true(all(plan$noise >= 0.1 & plan$noise <= 0.3))
    }
    expect_length(intersect(tuning$seed, validation$seed), 0L)
})

test_that("a dense scene draws its curves more densely, jitter and shapes kept in units", {
    sparse <- scene("gaps", "even", seed = 4L, noise = 0.2, jitter = 0.5)
    dense <- scene("gaps", "even", seed = 4L, noise = 0.2, jitter = 2.5, density = 5)
    expect_equal(sum(dense$origin > 0L) / sum(sparse$origin > 0L), 5, tolerance = 0.02)
    expect_equal(dense$sigma, sparse$sigma)
    expect_equal(dense$curves, sparse$curves)
    expect_match(dense$name, "gaps/even dense", fixed = TRUE)
    plan <- quorvel:::quality_dense_plan(13L)
    expect_equal(nrow(unique(plan[c("kind", "regime")])), 2L * length(quorvel:::quality_kinds))
    expect_true(all(plan$density == 5 & plan$jitter == 2.5))
})

test_that("the scorer counts only curves that share points, as the full table of pairs does", {
    # Reference: every true curve against every found curve, point sets compared directly.
    reference <- function(found, truth) {
        on <- function(labels, id) vapply(labels, function(l) id %in% l, logical(1))
        t_ids <- sort(unique(unlist(truth)))
        f_ids <- sort(unique(unlist(found)))
        vapply(t_ids, function(t) {
            jac <- vapply(f_ids, function(f) {
                a <- on(truth, t)
                b <- on(found, f)
                sum(a & b) / sum(a | b)
            }, numeric(1))
            if (length(jac)) max(jac) else 0
        }, numeric(1))
    }
    draw <- function(n, ids) lapply(seq_len(n), function(i) sample(ids, sample(0:2, 1L, prob = c(2, 6, 1))))
    quorvel:::with_seed(3L, for (case in 1:20) {
        truth <- draw(60, 1:6)
        found <- draw(60, c(2L, 5L, 9L, 40L, 41L))
        got <- score(found, truth)
        expect_equal(got$best, reference(found, truth))
        expect_equal(got$recall_05, mean(got$best >= 0.5))
    })
    # A point listing a curve twice counts once.
    expect_equal(score(list(c(1L, 1L), 1L, 2L), list(1L, 1L, 2L))$best, c(1, 1))
    expect_equal(score(rep(1:2, c(50, 50)), as.list(rep(1L, 100)))[c("recall", "recall_05")],
                 list(recall = 0, recall_05 = 1))
})

test_that("a real cloud is read from its CSV file, its noise (-1) on no curve", {
    file <- file.path(tempdir(), "tiny_tracks.csv")
    writeLines(c("x,y,z,truth", "0,0,0,1", "1,0.5,0,1", "2,1,0.1,-1", "0,3,1,2", "1,3,1,2", "5,5,5,0"), file)
    cloud <- quorvel:::quality_read_cloud(file)
    expect_equal(cloud$points, cbind(x = c(0, 1, 2, 0, 1, 5), y = c(0, 0.5, 1, 3, 3, 5),
                                     z = c(0, 0, 0.1, 1, 1, 5)), ignore_attr = "dimnames")
    expect_identical(colnames(cloud$points), c("x", "y", "z"))
    expect_identical(cloud$truth, list(1L, 1L, integer(0), 2L, 2L, integer(0)))
    expect_identical(cloud[c("name", "n_curves")], list(name = "tiny_tracks", n_curves = 2L))
    expect_equal(score(c(1, 1, 0, 2, 2, 0), cloud$truth)[c("recall", "noise_f1")],
                 list(recall = 1, noise_f1 = 1))

    flat <- file.path(tempdir(), "flat.csv")
    writeLines(c("truth,y,x", "3,1,2", "3,2,4"), flat)
    expect_identical(quorvel:::quality_read_cloud(flat)$points, cbind(x = c(2, 4), y = c(1, 2)))

    bad <- list(list(rows = c("x,y,z", "0,0,0"), error = "no column \"truth\""),
                list(rows = c("x,y,z,truth", "0,NA,0,1"), error = "not all finite"),
                list(rows = c("x,y,z,truth", "0,a,0,1"), error = "not all finite"),
                list(rows = c("x,y,z,truth", "0,0,0,1.5"), error = "whole numbers"),
                list(rows = c("x,y,z,truth", "0,0,0,-2"), error = "whole numbers"))
    for (case in bad) {
        writeLines(case$rows, file)
        expect_error(quorvel:::quality_read_cloud(file), case$error, fixed = TRUE)
    }
    expect_error(quorvel:::quality_read_cloud(file.path(tempdir(), "none.csv")), "no such file")
})

test_that("every hard kind builds in both regimes with consistent truth, the same for the same seed", {
    three_d <- c("layers_3d", "tracks_jitter", "tracks_anisotropic")
    for (kind in quorvel:::quality_hard_kinds) {
        for (regime in c("even", "random")) {
            s <- scene(kind, regime, seed = 9L, noise = 0.2, jitter = 0.1)
            expect_equal(ncol(s$points), if (kind %in% three_d) 3L else 2L, info = kind)
            expect_length(s$truth, nrow(s$points))
            ids <- unlist(s$truth)
            expect_setequal(unique(ids), seq_len(s$n_curves))
            expect_true(all(mapply(function(l, o) o == 0L || o %in% l, s$truth, s$origin)), info = kind)
            expect_equal(mean(s$origin == 0L), 0.2, tolerance = 0.02, info = kind)
            expect_identical(s$ordered, kind == "meander_ordered")
        }
    }
    # Those drawn by rejection and placement again, and with other seeds.
    for (kind in c("meander", "layers_3d", "short_curves", "stroke_network")) {
        s <- scene(kind, "random", seed = 10L)
        expect_identical(scene(kind, "random", seed = 10L), s)
        expect_false(identical(scene(kind, "random", seed = 11L)$points, s$points), info = kind)
    }
    set.seed(1)
    before <- .Random.seed
    scene("stroke_network", "random", seed = 3L)
    expect_identical(.Random.seed, before)
    expect_error(scene("layers_2d", density = 5), "has no dense form")
})

test_that("hard kinds hold the shapes their truth describes", {
    one_curve <- c(figure_eight = 1L, limacon = 1L, trefoil = 3L, spiral_loops = 2L, meander = 3L)
    for (kind in names(one_curve)) {
        s <- scene(kind, "even", seed = 2L, noise = 0.1)
        expect_identical(s$n_curves, 1L)
        # The crossing of the figure eight lies on a vertex, where the count does not see it.
        if (kind != "figure_eight")
            expect_gte(quorvel:::self_crossings(s$curves[[1]]), one_curve[[kind]])
    }

    g <- scene("gaps_short", "even", seed = 4L, noise = 0, jitter = 0.01)
    expect_identical(g$n_curves, 5L)
    gap <- function(a, b) sqrt(sum((a[nrow(a), ] - b[1, ])^2))
    expect_true(all(c(gap(g$curves[[1]], g$curves[[2]]), gap(g$curves[[3]], g$curves[[4]])) >= 11))
    holed <- g$points[g$origin == 5L, ]
    steps <- diff(sort(holed[, 1]))
    expect_equal(sum(steps > 2), 2L)
    expect_true(all(steps < 5))

    b <- scene("branch", "even", seed = 5L, noise = 0)
    expect_equal(b$curves[[2]][1, 2], 0)
    expect_gt(sum(lengths(b$truth) == 2L), 0L)

    sc <- scene("short_curves", "random", seed = 6L, noise = 0)
    sizes <- sort(tabulate(sc$origin, sc$n_curves))
    expect_true(all(sizes[1:8] >= 5L & sizes[1:8] <= 15L))
    expect_true(all(sizes[9:11] >= 100L))

    net <- scene("stroke_network", "even", seed = 7L, noise = 0)
    for (i in seq_along(net$curves)[-1]) {
        starts_on <- vapply(net$curves[seq_len(i - 1L)], function(q)
            min(quorvel:::distance_to_curve(net$curves[[i]][1, , drop = FALSE], q, 1)), numeric(1))
        expect_lt(min(starts_on), 1e-6)
    }
})

test_that("layer scenes hold hits only on their layers, a track's about 10 apart", {
    for (kind in c("layers_3d", "layers_2d")) {
        s <- scene(kind, "even", seed = 8L, noise = 0.2, jitter = 0.03)
        r <- sqrt(rowSums(s$points[, 1:2]^2))
        inner <- if (kind == "layers_3d") 30 else 20
        expect_true(all(abs((r - inner) / 10 - round((r - inner) / 10)) < 0.02), info = kind)
        track <- s$points[s$origin == 1L, , drop = FALSE]
        track <- track[order(rowSums(track[, 1:2]^2)), , drop = FALSE]
        expect_true(all(abs(sqrt(rowSums(diff(track)^2)) - 10) < 5), info = kind)
    }
    random <- scene("layers_2d", "random", seed = 8L, noise = 0, jitter = 0.03)
    even <- scene("layers_2d", "even", seed = 8L, noise = 0, jitter = 0.03)
    expect_lt(nrow(random$points), nrow(even$points))
})

test_that("anisotropic jitter counts 'within three jitters' per coordinate", {
    line <- function(y, z) quorvel:::segment_curve(c(0, y, z), c(20, y, z))
    curves <- list(line(0, 0), line(0, 1), line(1, 0))
    drawn <- lapply(curves, function(p) p[seq(5, 35, by = 10), , drop = FALSE])
    s <- quorvel:::with_seed(1L, quorvel:::finish_scene(curves, drawn, "even", 0.5, 0, rep(1, 3), FALSE,
                                                         sigma = rep(0.5, 3), margin = 0,
                                                         axes = c(0.08, 0.08, 0.5)))
    on <- function(c) vapply(s$truth, function(l) c %in% l, logical(1))
    # 1 apart in z is within 3 x 0.5; 1 apart in y is far beyond 3 x 0.08.
    expect_true(all(on(1)[s$origin == 2L]) && all(on(2)[s$origin == 1L]))
    expect_false(any(on(1)[s$origin == 3L]) || any(on(3)[s$origin == 1L]))

    t <- scene("tracks_anisotropic", "random", seed = 3L, jitter = 0.5)
    expect_equal(t$axes, c(0.08, 0.08, 0.5))
    scaled <- scene("tracks_anisotropic", "random", seed = 3L, jitter = 0.5, scale = 1000)
    expect_equal(scaled$points, t$points * 1000)
    expect_identical(scaled$truth, t$truth)
})

test_that("a density ramp spaces its points from 1 to 5 along the curve", {
    even <- quorvel:::ramp_arc_lengths(200, 1, "even")
    steps <- diff(even)
    expect_true(all(diff(steps) > 0))
    expect_equal(c(steps[1], steps[length(steps)]), c(1, 5), tolerance = 0.1)
    random <- quorvel:::with_seed(2L, quorvel:::ramp_arc_lengths(200, 1, "random"))
    expect_length(random, length(even))
    expect_gt(mean(random < 100), 0.6)
})

test_that("the hard sets cover every hard kind in both regimes, with the kinds' own jitter", {
    tuning <- quorvel:::quality_hard_plan(61L)
    validation <- quorvel:::quality_hard_plan(62L)
    for (plan in list(tuning, validation)) {
        base <- plan[plan$scale == 1, ]
        expect_equal(nrow(unique(base[c("kind", "regime")])), 2L * length(quorvel:::quality_hard_kinds))
        expect_setequal(plan$scale[plan$scale != 1], c(1000, 0.001))
        own <- quorvel:::quality_hard_jitter
        expect_equal(plan$jitter[plan$kind %in% names(own)], unname(own[plan$kind[plan$kind %in% names(own)]]))
        expect_true(all(plan$jitter[!plan$kind %in% names(own)] %in% c(0.1, 0.2, 0.3)))
    }
    expect_length(intersect(tuning$seed, validation$seed), 0L)
})

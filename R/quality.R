# Synthetic scenes whose true curves are known, and the score of a labelling against them:
# the ground of the quality benchmark (tools/quality.R) and of its tests. Internal.
#
# A scene is built in units of the curve spacing h = 1 and scaled at the end. Every curve is a
# polyline with vertices about half a spacing apart. Points are drawn on it either evenly
# spaced ("even") or at uniformly random arc lengths ("random"), then displaced by Gaussian
# jitter of standard deviation sigma = jitter x spacing in every coordinate. Noise is uniform in
# the box around the curves, widened by 5 spacings.
#
# Truth: a point lies on the curve it was drawn from, and on every other curve it is within
# tol = 3 x sigma of (perpendicular distance to the polyline, ends included). Noise points within
# tol of a curve lie on it too; the rest of the noise lies on none.

quality_kinds <- c("crossing", "parallel", "gaps", "circle_tangent", "circle_secant", "sine_line",
                   "helices_interleaved", "helices_separated", "tracks_straight", "tracks_curved",
                   "spiral_ordered", "two_densities")

quality_regimes <- c("even", "random")

quality_tolerance <- 3

# ---- curves ------------------------------------------------------------------------------

# Polyline of f(u), u in [0, 1] (f returns one row per u), vertices about `step` apart.
trace_curve <- function(f, step = 0.5) {
    rough <- f(seq(0, 1, length.out = 2001L))
    len <- sum(sqrt(rowSums(diff(rough)^2)))
    f(seq(0, 1, length.out = max(2L, ceiling(len / step) + 1L)))
}

segment_curve <- function(from, to) {
    trace_curve(function(u) outer(1 - u, from) + outer(u, to))
}

arc_curve <- function(center, radius, from, to) {
    trace_curve(function(u) {
        phi <- from + (to - from) * u
        cbind(center[1] + radius * cos(phi), center[2] + radius * sin(phi))
    })
}

helix_curve <- function(center, radius, pitch, turns, phase) {
    trace_curve(function(u) {
        phi <- phase + 2 * pi * turns * u
        cbind(center[1] + radius * cos(phi), center[2] + radius * sin(phi),
              pitch * turns * u)
    })
}

curve_length <- function(poly) sum(sqrt(rowSums(diff(poly)^2)))

# Positions at arc lengths s along a polyline.
along_curve <- function(poly, s) {
    cum <- c(0, cumsum(sqrt(rowSums(diff(poly)^2))))
    i <- findInterval(s, cum, rightmost.closed = TRUE, all.inside = TRUE)
    w <- (s - cum[i]) / (cum[i + 1L] - cum[i])
    poly[i, , drop = FALSE] * (1 - w) + poly[i + 1L, , drop = FALSE] * w
}

# Arc lengths of the points drawn on a curve of length len, in increasing order.
draw_arc_lengths <- function(len, spacing, regime) {
    n <- max(3L, round(len / spacing))
    if (regime == "even") (seq_len(n) - 0.5) * len / n else sort(stats::runif(n, 0, len))
}

# Distance of every row of x to a polyline. Only points inside the polyline's box widened by
# `reach` are measured; the others get Inf (callers compare with a tolerance <= reach).
distance_to_curve <- function(x, poly, reach) {
    out <- rep(Inf, nrow(x))
    lo <- apply(poly, 2, min) - reach
    hi <- apply(poly, 2, max) + reach
    near <- which(rowSums(sweep(x, 2, lo) >= 0 & sweep(x, 2, hi) <= 0) == ncol(x))
    if (!length(near)) return(out)
    p <- x[near, , drop = FALSE]
    best <- rep(Inf, length(near))
    for (i in seq_len(nrow(poly) - 1L)) {
        a <- poly[i, ]
        d <- poly[i + 1L, ] - a
        rel <- sweep(p, 2, a)
        w <- pmin(1, pmax(0, drop(rel %*% d) / sum(d * d)))
        best <- pmin(best, rowSums((rel - outer(w, d))^2))
    }
    out[near] <- sqrt(best)
    out
}

# ---- scenes ------------------------------------------------------------------------------

# Draws the points of the given curves (list of polylines, all 2-D or all 3-D) with their
# truth. `spacing`: one per curve (relative densities); `ordered`: points in the order they were
# drawn along the curves, noise at random places in that order; else a random order.
build_scene <- function(curves, regime, jitter, noise, spacing = rep(1, length(curves)),
                        ordered = FALSE) {
    dims <- ncol(curves[[1]])
    drawn <- lapply(seq_along(curves), function(c) {
        s <- draw_arc_lengths(curve_length(curves[[c]]), spacing[c], regime)
        on <- along_curve(curves[[c]], s)
        on + matrix(stats::rnorm(length(on), sd = jitter * spacing[c]), ncol = dims)
    })
    origin <- rep(seq_along(curves), vapply(drawn, nrow, integer(1)))
    on_curves <- do.call(rbind, drawn)

    n_noise <- round(noise / (1 - noise) * nrow(on_curves))
    lo <- apply(on_curves, 2, min) - 5 * max(spacing)
    hi <- apply(on_curves, 2, max) + 5 * max(spacing)
    background <- matrix(stats::runif(n_noise * dims), ncol = dims)
    background <- sweep(sweep(background, 2, hi - lo, `*`), 2, lo, `+`)

    points <- rbind(on_curves, background)
    origin <- c(origin, integer(n_noise))
    order <- if (ordered) {
        slots <- sort(stats::runif(nrow(on_curves)))
        order(c(slots, stats::runif(n_noise)))
    } else {
        sample.int(nrow(points))
    }
    points <- points[order, , drop = FALSE]
    origin <- origin[order]

    sigma <- jitter * spacing
    tol <- quality_tolerance * sigma
    member <- vapply(seq_along(curves), function(c) {
        origin == c | distance_to_curve(points, curves[[c]], tol[c]) <= tol[c]
    }, logical(nrow(points)))
    member <- matrix(member, nrow = nrow(points))
    truth <- lapply(seq_len(nrow(points)), function(i) which(member[i, ]))

    dimnames(points) <- list(NULL, c("x", "y", "z")[seq_len(dims)])
    list(points = points, truth = truth, origin = origin, curves = curves,
         n_curves = length(curves), ordered = ordered, regime = regime, jitter = jitter,
         noise = noise, spacing = spacing, sigma = sigma, tol = tol, scale = 1)
}

unit <- function(v) v / sqrt(sum(v^2))

# Random unit vectors in 3-D, each at least min_angle (degrees) from the others.
spread_directions <- function(k, min_angle) {
    dirs <- matrix(numeric(0), ncol = 3)
    while (nrow(dirs) < k) {
        v <- unit(stats::rnorm(3))
        if (!nrow(dirs) || all(acos(pmin(1, dirs %*% v)) >= min_angle * pi / 180)) dirs <- rbind(dirs, v)
    }
    unname(dirs)
}

# Tracks of length len leaving the origin; bent ones are arcs of radius `radii` (one per track).
track_curves <- function(dirs, len, radii = NULL) {
    lapply(seq_len(nrow(dirs)), function(i) {
        d <- dirs[i, ]
        if (is.null(radii)) return(segment_curve(c(0, 0, 0), len * d))
        side <- c(-d[2], d[1], 0)
        side <- if (sum(side^2) < 1e-6) c(1, 0, 0) else unit(side)
        rho <- radii[i]
        trace_curve(function(u) {
            a <- len * u / abs(rho)
            outer(abs(rho) * sin(a), d) + outer(rho * (1 - cos(a)), side)
        })
    })
}

# The curves of one kind, with the parameters drawn from the current random state.
kind_curves <- function(kind) {
    pick <- function(v) v[sample.int(length(v), 1L)]
    spacing <- NULL
    detail <- ""
    curves <- switch(kind,
        crossing = {
            angle <- pick(c(20, 30, 45, 60, 90)) * pi / 180
            detail <- sprintf("%.0f degrees", angle * 180 / pi)
            at <- stats::runif(1, 50, 100)
            list(segment_curve(c(0, 0), c(150, 0)),
                 segment_curve(c(at, 0) - 75 * c(cos(angle), sin(angle)),
                               c(at, 0) + 75 * c(cos(angle), sin(angle))))
        },
        parallel = {
            gap <- pick(2:8)
            detail <- sprintf("%d apart", gap)
            lapply(0:2, function(j) segment_curve(c(0, j * gap), c(150, j * gap)))
        },
        gaps = {
            pieces <- function(from, to, len) {
                g <- stats::runif(1, 20, 30)
                at <- stats::runif(1, 0.35, 0.65) * (len - g)
                dir <- (to - from) / len
                list(segment_curve(from, from + at * dir),
                     segment_curve(from + (at + g) * dir, to))
            }
            detail <- "gaps 20-30"
            c(pieces(c(0, 0), c(150, 0), 150), pieces(c(0, 30), c(150, 50), sqrt(150^2 + 20^2)))
        },
        circle_tangent = {
            radius <- stats::runif(1, 15, 25)
            phi <- stats::runif(1, 0, 2 * pi)
            touch <- radius * c(cos(phi), sin(phi))
            detail <- sprintf("radius %.0f", radius)
            along <- c(-sin(phi), cos(phi))
            list(arc_curve(c(0, 0), radius, 0, 2 * pi),
                 segment_curve(touch - 60 * along, touch + 60 * along))
        },
        circle_secant = {
            radius <- stats::runif(1, 15, 25)
            phi <- stats::runif(1, 0, 2 * pi)
            foot <- stats::runif(1, 0.2, 0.6) * radius * c(cos(phi), sin(phi))
            detail <- sprintf("radius %.0f, line %.0f from centre", radius, sqrt(sum(foot^2)))
            along <- c(-sin(phi), cos(phi))
            list(arc_curve(c(0, 0), radius, 0, 2 * pi),
                 segment_curve(foot - 60 * along, foot + 60 * along))
        },
        sine_line = {
            amplitude <- stats::runif(1, 8, 12)
            slope <- pick(c(-1, 1)) * stats::runif(1, 0.1, 0.25)
            detail <- sprintf("amplitude %.0f, slope %.2f", amplitude, slope)
            list(trace_curve(function(u) cbind(200 * u, amplitude * sin(2 * pi * 200 * u / 80))),
                 segment_curve(c(0, -100 * slope), c(200, 100 * slope)))
        },
        helices_interleaved = {
            pitch <- 2 * pick(3:5)
            detail <- sprintf("radius 10, %d apart", pitch / 2)
            list(helix_curve(c(0, 0), 10, pitch, 4, 0), helix_curve(c(0, 0), 10, pitch, 4, pi))
        },
        helices_separated = {
            detail <- "radius 10, axes 34 apart"
            list(helix_curve(c(0, 0), 10, 14, 3, 0),
                 helix_curve(c(34, stats::runif(1, -10, 10)), 10, 14, 3, stats::runif(1, 0, 2 * pi)))
        },
        tracks_straight = {
            detail <- "8 tracks, 20+ degrees apart"
            track_curves(spread_directions(8, 20), 60)
        },
        tracks_curved = {
            detail <- "8 tracks, radii 80-200"
            track_curves(spread_directions(8, 20), 60, pick(c(-1, 1)) * stats::runif(8, 80, 200))
        },
        spiral_ordered = {
            radius <- 25
            drift <- stats::runif(1, 9, 11)
            detail <- "2 loops"
            list(trace_curve(function(u) {
                a <- 2.25 * 2 * pi * u
                cbind(radius * cos(a) + drift * a, radius * sin(a))
            }))
        },
        two_densities = {
            ratio <- pick(3:4)
            apart <- 3 * ratio
            spacing <- c(1, ratio)
            detail <- sprintf("spacings 1 and %d, %d apart", ratio, apart)
            list(segment_curve(c(0, 0), c(150, 0)),
                 segment_curve(c(0, apart), c(150, apart + stats::runif(1, 0, 5))))
        },
        stop(sprintf("unknown scene kind \"%s\"", kind)))
    list(curves = curves, spacing = if (is.null(spacing)) rep(1, length(curves)) else spacing,
         detail = detail)
}

# Runs expr with the random state set from seed and gives the caller's state back afterwards.
with_seed <- function(seed, expr) {
    env <- globalenv()
    old <- if (exists(".Random.seed", envir = env, inherits = FALSE)) get(".Random.seed", envir = env)
    on.exit(if (is.null(old)) rm(".Random.seed", envir = env) else assign(".Random.seed", old, envir = env))
    set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")
    expr
}

# One scene: kind, sampling regime, seed, noise share (of all points), jitter (in spacings),
# scale of the coordinates. The same seed gives the same scene; a scaled copy has the same
# points times `scale` and the same truth.
# density: points per unit of length along the curves (their spacing 1 / density), the shapes
# and jitter in units kept as they are.
quality_scene <- function(kind, regime = "even", seed = 1L, noise = 0.2, jitter = 0.2, scale = 1,
                          density = 1) {
    if (!kind %in% quality_kinds) stop(sprintf("unknown scene kind \"%s\"", kind))
    if (!regime %in% quality_regimes) stop(sprintf("unknown sampling regime \"%s\"", regime))
    shape <- NULL
    scene <- with_seed(seed, {
        shape <- kind_curves(kind)
        build_scene(shape$curves, regime, jitter, noise, shape$spacing / density,
                    ordered = kind == "spiral_ordered")
    })
    scene$points <- scene$points * scale
    scene$curves <- lapply(scene$curves, function(p) p * scale)
    scene$spacing <- scene$spacing * scale
    scene$sigma <- scene$sigma * scale
    scene$tol <- scene$tol * scale
    scene$scale <- scale
    scene$kind <- kind
    scene$seed <- seed
    scene$detail <- shape$detail
    scene$density <- density
    scene$name <- sprintf("%s/%s%s%s", kind, regime, if (density == 1) "" else " dense",
                          if (scale == 1) "" else sprintf(" x%s", format(scale, scientific = FALSE)))
    scene
}

# The plan of a seeded set of scenes: every kind in both regimes, noise 10-30 %, jitter 0.1-0.3
# spacings, plus copies of four of them scaled by 1000 and 0.001. Each scene has its own seed
# (set seed x 1000 + row), so sets with different seeds share no scene.
quality_scene_plan <- function(seed) {
    with_seed(seed, {
        plan <- expand.grid(regime = quality_regimes, kind = quality_kinds, stringsAsFactors = FALSE)
        plan$noise <- sample(c(0.1, 0.2, 0.3), nrow(plan), replace = TRUE)
        plan$jitter <- sample(c(0.1, 0.2, 0.3), nrow(plan), replace = TRUE)
        plan$seed <- seed * 1000L + seq_len(nrow(plan))
        plan$scale <- 1
        scaled <- plan[sample.int(nrow(plan), 4L), ]
        scaled$scale <- c(1000, 1000, 0.001, 0.001)
        out <- rbind(plan, scaled)
        rownames(out) <- NULL
        out[c("kind", "regime", "noise", "jitter", "seed", "scale")]
    })
}

# A seeded set of dense scenes: every kind in both regimes, sampled 5 times as densely as the
# scenes above with jitter 0.5 (2.5 of the dense spacings, so each curve is a strip at the
# scale of its spacing), noise 10-30 %.
quality_dense_plan <- function(seed) {
    with_seed(seed, {
        plan <- expand.grid(regime = quality_regimes, kind = quality_kinds, stringsAsFactors = FALSE)
        plan$noise <- sample(c(0.1, 0.2, 0.3), nrow(plan), replace = TRUE)
        plan$jitter <- 2.5
        plan$seed <- seed * 1000L + seq_len(nrow(plan))
        plan$density <- 5
        plan[c("kind", "regime", "noise", "jitter", "seed", "density")]
    })
}

quality_dense_set <- function(seed) {
    plan <- quality_dense_plan(seed)
    lapply(seq_len(nrow(plan)), function(i) {
        with(plan[i, ], quality_scene(kind, regime, seed, noise, jitter, density = density))
    })
}

quality_scene_set <- function(seed) {
    plan <- quality_scene_plan(seed)
    lapply(seq_len(nrow(plan)), function(i) {
        with(plan[i, ], quality_scene(kind, regime, seed, noise, jitter, scale))
    })
}

# ---- real clouds -------------------------------------------------------------------------

# A cloud with known curves from a CSV file with a header: columns x, y, z (z may be missing
# for a 2-D cloud) and truth, the curve's id (a whole number >= 1; -1 or 0 for noise). Returns
# the points, the truth as a label list (as scenes hold it) and the file's name without .csv.
quality_read_cloud <- function(file) {
    name <- sub("\\.csv$", "", basename(file))
    if (!file.exists(file)) stop(sprintf("%s: no such file", file))
    data <- utils::read.csv(file, stringsAsFactors = FALSE)
    coords <- intersect(c("x", "y", "z"), names(data))
    missing <- setdiff(c("x", "y", "truth"), names(data))
    if (length(missing))
        stop(sprintf("%s: no column %s (columns x, y, z, truth wanted)", file,
                     paste(sprintf("\"%s\"", missing), collapse = ", ")))
    points <- as.matrix(data[coords])
    if (!is.numeric(points) || !all(is.finite(points)))
        stop(sprintf("%s: the coordinates are not all finite numbers", file))
    storage.mode(points) <- "double"
    truth <- data$truth
    if (!is.numeric(truth) || anyNA(truth) || any(truth != round(truth)) ||
        any(truth < -1))
        stop(sprintf("%s: truth must be whole numbers, -1 or 0 for noise", file))
    truth <- as.integer(truth)
    dimnames(points) <- list(NULL, coords)
    list(points = points, truth = lapply(truth, function(l) if (l > 0L) l else integer(0)),
         name = name, n_curves = length(unique(truth[truth > 0L])))
}

# ---- scoring -----------------------------------------------------------------------------

# Labels as a list of integer curve ids per point; a vector of single labels (0 or NA for noise,
# as DBSCAN gives them) is turned into one.
as_label_list <- function(labels) {
    if (is.list(labels)) return(lapply(labels, as.integer))
    labels <- as.integer(labels)
    lapply(labels, function(l) if (is.na(l) || l == 0L) integer(0) else l)
}

# The distinct (point, curve id) pairs of a label list: point index, column of the id among
# the distinct ids in increasing order, and those ids.
label_pairs <- function(labels) {
    ids <- unlist(labels, use.names = FALSE)
    point <- rep.int(seq_along(labels), lengths(labels))
    keep <- !duplicated(cbind(point, ids))
    point <- point[keep]
    ids <- ids[keep]
    distinct <- sort(unique(ids))
    list(point = point, column = match(ids, distinct), ids = distinct)
}

# Scores found labels against true ones (both per point; several ids where curves cross).
# A true curve is found when a found curve has Jaccard index >= threshold with it. Returns the
# share of true curves found (recall), the same share at Jaccard >= 0.5 (recall_05), the mean
# over true curves of the best Jaccard index, the F1 score of the noise (points on no curve),
# and the best index of every true curve. Only the pairs of curves that share a point are
# counted, so clouds of thousands of points with thousands of clusters score in moments.
quality_score <- function(found, truth, threshold = 0.8) {
    found <- as_label_list(found)
    truth <- as_label_list(truth)
    if (length(found) != length(truth))
        stop(sprintf("found labels for %d points, truth for %d", length(found), length(truth)))
    t_pairs <- label_pairs(truth)
    f_pairs <- label_pairs(found)
    n_true <- length(t_pairs$ids)
    n_found <- length(f_pairs$ids)
    best <- numeric(n_true)
    if (n_true && n_found) {
        # Every true pair joined with the found pairs of its point.
        f_by_point <- split(f_pairs$column, factor(f_pairs$point, levels = seq_along(found)))
        joined <- f_by_point[t_pairs$point]
        t_col <- rep.int(t_pairs$column, lengths(joined))
        f_col <- unlist(joined, use.names = FALSE)
        if (length(t_col)) {
            key <- (t_col - 1) * n_found + (f_col - 1)
            runs <- rle(sort(key))
            t_of <- runs$values %/% n_found + 1
            f_of <- runs$values %% n_found + 1
            both <- runs$lengths
            t_size <- tabulate(t_pairs$column, n_true)
            f_size <- tabulate(f_pairs$column, n_found)
            jaccard <- both / (t_size[t_of] + f_size[f_of] - both)
            top <- order(t_of, -jaccard)
            first <- top[!duplicated(t_of[top])]
            best[t_of[first]] <- jaccard[first]
        }
    }
    true_noise <- lengths(truth) == 0L
    found_noise <- lengths(found) == 0L
    hits <- sum(true_noise & found_noise)
    noise_f1 <- if (!any(true_noise) && !any(found_noise)) 1 else 2 * hits / (sum(true_noise) + sum(found_noise))
    list(recall = if (length(best)) mean(best >= threshold) else NA_real_,
         recall_05 = if (length(best)) mean(best >= 0.5) else NA_real_,
         mean_jaccard = if (length(best)) mean(best) else NA_real_,
         noise_f1 = noise_f1, n_true = n_true, n_found = n_found, best = best)
}

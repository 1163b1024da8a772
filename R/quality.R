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
#
# The hard kinds (quality_hard_kinds, quality_hard_set()) keep these rules; what each adds:
# - figure_eight, limacon, trefoil, spiral_loops, meander: one plane curve crossing itself
#   (1, 1, 3, 2 and at least 3 times) is one true curve, its crossings included;
#   meander_ordered is a meander whose points come in the order drawn (ordered = TRUE).
# - layers_3d, layers_2d: 80-120 (3-D) or 40-80 (2-D) tracks from the origin, straight or bent
#   (radius 150-600 across the z axis), seen only where they cross 8-15 layers (cylinders about
#   z, or circles) from radius 30 (20) on, 10 apart ("even"; "random": 6-14 apart, and a tenth
#   of the hits lost). The unit is the scale of hits on one layer (0.2-3 apart), a track's hits
#   lie about 10 apart; jitter 0.03. Each track is a true curve, its polyline running from the
#   origin; noise hits lie on the layers, at random places.
# - sparse_along: four concentric arcs 0.4-0.7 apart, sampled 1 apart along (jitter 0.03): the
#   nearest neighbour of a point mostly lies on the next arc.
# - tight_bends: a serpentine of hairpins and a zigzag of right-angled corners, bends of radius
#   5-7 spacings.
# - tracks_jitter, tracks_anisotropic: 8 straight 3-D tracks of length 60 from a common vertex,
#   within 35 degrees of an axis and 10-20+ degrees apart; jitter 0.5, or 0.5 in z and 0.08 in
#   x and y. There "within three jitters" is measured with each coordinate divided by its own
#   jitter (tol holds 3 x the largest).
# - density_ramp: a line and an arc whose spacing grows geometrically from 1 to 5 along them
#   (in opposite directions); sigma = jitter x 1 throughout.
# - gaps_short: two lines, each cut by a gap of 11-13 spacings, are four true curves: a gap
#   that long is far beyond a curve's own spacing (evenly spaced: 1; at random: a gap of 11 or
#   more turns up with chance e^-11 per gap); a third line with two holes of 3 spacings (no
#   point drawn there) is one true curve.
# - branch: a straight trunk of 160 and an arm of 70 leaving it at 15-45 degrees from a point
#   70-130 along: the trunk is one true curve straight on through the junction, the arm another.
# - short_curves: 3 lines of 100-150 points and 8 curves of 5-15 points, each at least 8 from
#   the others.
# - stroke_network: a network of 15-25 gently bent strokes (6-40 spacings long): each leaves an
#   earlier stroke at 45-90 degrees and ends on the first other stroke it meets, or free. Each
#   stroke is a true curve; points near a junction lie on both strokes.

quality_kinds <- c("crossing", "parallel", "gaps", "circle_tangent", "circle_secant", "sine_line",
                   "helices_interleaved", "helices_separated", "tracks_straight", "tracks_curved",
                   "spiral_ordered", "two_densities")

# Kinds beyond the benchmark's first twelve, in a set of their own (quality_hard_set()).
quality_hard_kinds <- c("figure_eight", "limacon", "trefoil", "spiral_loops", "meander",
                        "meander_ordered", "layers_3d", "layers_2d", "sparse_along", "tight_bends",
                        "tracks_jitter", "tracks_anisotropic", "density_ramp", "gaps_short",
                        "branch", "short_curves", "stroke_network")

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
# `draw`: the arc lengths of a curve's points (draw_arc_lengths or another rule of the same
# form); `holes`: per curve, stretches of arc length (pairs from, to) where no point is drawn;
# `axes`: a jitter per coordinate (in spacings, times the curve's spacing), in place of `jitter`.
build_scene <- function(curves, regime, jitter, noise, spacing = rep(1, length(curves)),
                        ordered = FALSE, draw = draw_arc_lengths, holes = NULL, axes = NULL) {
    dims <- ncol(curves[[1]])
    drawn <- lapply(seq_along(curves), function(c) {
        s <- draw(curve_length(curves[[c]]), spacing[c], regime)
        for (hole in holes[[c]]) s <- s[s < hole[1] | s > hole[2]]
        on <- along_curve(curves[[c]], s)
        sd <- if (is.null(axes)) jitter * spacing[c] else rep(axes * spacing[c], each = nrow(on))
        on + matrix(stats::rnorm(length(on), sd = sd), ncol = dims)
    })
    finish_scene(curves, drawn, regime, jitter, noise, spacing, ordered,
                 sigma = if (is.null(axes)) jitter * spacing else max(axes) * spacing,
                 margin = 5 * max(spacing), axes = axes)
}

# The scene of points drawn on curves (`drawn`: one matrix per curve), with noise and truth.
# Noise is uniform in the box around the points widened by `margin`, or drawn by
# `background(n)`. `sigma`: the jitter of each curve; with `axes` (a jitter per coordinate,
# the same for all curves) "within three jitters" is measured with every coordinate divided
# by its own.
finish_scene <- function(curves, drawn, regime, jitter, noise, spacing, ordered, sigma, margin,
                         background = NULL, axes = NULL) {
    dims <- ncol(curves[[1]])
    origin <- rep(seq_along(curves), vapply(drawn, nrow, integer(1)))
    on_curves <- do.call(rbind, drawn)

    n_noise <- round(noise / (1 - noise) * nrow(on_curves))
    if (is.null(background)) {
        lo <- apply(on_curves, 2, min) - margin
        hi <- apply(on_curves, 2, max) + margin
        noise_points <- matrix(stats::runif(n_noise * dims), ncol = dims)
        noise_points <- sweep(sweep(noise_points, 2, hi - lo, `*`), 2, lo, `+`)
    } else {
        noise_points <- background(n_noise)
    }

    points <- rbind(on_curves, noise_points)
    origin <- c(origin, integer(n_noise))
    order <- if (ordered) {
        slots <- sort(stats::runif(nrow(on_curves)))
        order(c(slots, stats::runif(n_noise)))
    } else {
        sample.int(nrow(points))
    }
    points <- points[order, , drop = FALSE]
    origin <- origin[order]

    tol <- quality_tolerance * sigma
    member <- vapply(seq_along(curves), function(c) {
        near <- if (is.null(axes)) {
            distance_to_curve(points, curves[[c]], tol[c]) <= tol[c]
        } else {
            w <- axes * spacing[c]
            distance_to_curve(sweep(points, 2, w, `/`), sweep(curves[[c]], 2, w, `/`),
                              quality_tolerance) <= quality_tolerance
        }
        origin == c | near
    }, logical(nrow(points)))
    member <- matrix(member, nrow = nrow(points))
    truth <- lapply(seq_len(nrow(points)), function(i) which(member[i, ]))

    dimnames(points) <- list(NULL, c("x", "y", "z")[seq_len(dims)])
    scene <- list(points = points, truth = truth, origin = origin, curves = curves,
                  n_curves = length(curves), ordered = ordered, regime = regime, jitter = jitter,
                  noise = noise, spacing = spacing, sigma = sigma, tol = tol, scale = 1)
    if (!is.null(axes)) scene$axes <- axes
    scene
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

# ---- harder kinds ------------------------------------------------------------------------

# Polyline of a plane curve given by its curvature along the arc length (kappa(s), vectorised,
# s in [0, len]; positive turns left), from `start` heading `heading` (radians).
heading_curve <- function(kappa, len, start = c(0, 0), heading = 0, step = 0.5) {
    ds <- 0.05
    n <- max(2L, ceiling(len / ds))
    ds <- len / n
    mid <- (seq_len(n) - 0.5) * ds
    turn <- kappa(mid) * ds
    theta <- heading + cumsum(turn) - turn / 2
    xy <- rbind(start, cbind(start[1] + cumsum(cos(theta) * ds), start[2] + cumsum(sin(theta) * ds)))
    keep <- unique(c(seq(1L, n + 1L, by = max(1L, round(step / ds))), n + 1L))
    unname(xy[keep, , drop = FALSE])
}

# Curvature of pieces laid end to end: lengths and curvatures, one per piece.
piecewise_curvature <- function(lengths, curvatures) {
    ends <- cumsum(lengths)
    function(s) curvatures[pmin(length(ends), findInterval(s, c(0, ends), rightmost.closed = TRUE))]
}

# Where two sets of plane segments cross (rows from[k, ] -> to[k, ]): the pairs (segment i of
# a, segment j of b) that cross, with the parameter t along a's segment. With min_gap, only
# pairs with j >= i + min_gap (a polyline against itself).
segment_hits <- function(a_from, a_to, b_from, b_to, min_gap = NULL) {
    i <- rep(seq_len(nrow(a_from)), times = nrow(b_from))
    j <- rep(seq_len(nrow(b_from)), each = nrow(a_from))
    if (!is.null(min_gap)) {
        keep <- j >= i + min_gap
        i <- i[keep]
        j <- j[keep]
    }
    cross <- function(o, p, q) (p[, 1] - o[, 1]) * (q[, 2] - o[, 2]) - (p[, 2] - o[, 2]) * (q[, 1] - o[, 1])
    a <- a_from[i, , drop = FALSE]
    b <- a_to[i, , drop = FALSE]
    c <- b_from[j, , drop = FALSE]
    d <- b_to[j, , drop = FALSE]
    o3 <- cross(c, d, a)
    o4 <- cross(c, d, b)
    at <- which(cross(a, b, c) * cross(a, b, d) < 0 & o3 * o4 < 0)
    cbind(i = i[at], j = j[at], t = o3[at] / (o3[at] - o4[at]))
}

# Number of times a plane polyline crosses itself.
self_crossings <- function(poly) {
    p <- poly[unique(c(seq(1L, nrow(poly), by = 4L), nrow(poly))), , drop = FALSE]
    m <- nrow(p) - 1L
    from <- p[-(m + 1L), , drop = FALSE]
    to <- p[-1L, , drop = FALSE]
    nrow(segment_hits(from, to, from, to, min_gap = 2L))
}

# The shortest distance from the points x to a polyline, all pairs of point and segment at
# once (for the few hundred of either that placing curves compares).
nearest_on_curve <- function(x, poly) {
    from <- poly[-nrow(poly), , drop = FALSE]
    d <- poly[-1L, , drop = FALSE] - from
    i <- rep(seq_len(nrow(x)), times = nrow(from))
    j <- rep(seq_len(nrow(from)), each = nrow(x))
    rel <- x[i, , drop = FALSE] - from[j, , drop = FALSE]
    w <- pmin(1, pmax(0, rowSums(rel * d[j, , drop = FALSE]) / rowSums(d * d)[j]))
    sqrt(min(rowSums((rel - w * d[j, , drop = FALSE])^2)))
}

# The shortest distance between two polylines (vertex to polyline, both ways).
curve_gap <- function(a, b) min(nearest_on_curve(a, b), nearest_on_curve(b, a))

# A long plane curve of random, smoothly changing curvature (radius >= 8) that crosses itself
# at least three times.
meander_curve <- function(len = 450) {
    repeat {
        base <- sample(c(-1, 1), 1L) * stats::runif(1, 1 / 40, 1 / 25)
        amp <- stats::runif(3, 0, 0.05)
        wave <- stats::runif(3, 60, 200)
        phase <- stats::runif(3, 0, 2 * pi)
        kappa <- function(s) base + colSums(amp * cos(outer(2 * pi / wave, s) + phase))
        if (max(abs(kappa(seq(0, len, by = 0.5)))) > 1 / 8) next
        poly <- heading_curve(kappa, len, heading = stats::runif(1, 0, 2 * pi))
        if (self_crossings(poly) >= 3L) return(poly)
    }
}

# Unit directions in 3-D within half_angle (degrees) of a random axis, each at least
# min_angle from the others.
cone_directions <- function(k, half_angle, min_angle) {
    axis <- unit(stats::rnorm(3))
    side <- unit(if (abs(axis[3]) < 0.9) c(-axis[2], axis[1], 0) else c(1, 0, 0))
    other <- c(axis[2] * side[3] - axis[3] * side[2], axis[3] * side[1] - axis[1] * side[3],
               axis[1] * side[2] - axis[2] * side[1])
    dirs <- matrix(numeric(0), ncol = 3)
    while (nrow(dirs) < k) {
        tilt <- acos(stats::runif(1, cos(half_angle * pi / 180), 1))
        turn <- stats::runif(1, 0, 2 * pi)
        v <- cos(tilt) * axis + sin(tilt) * (cos(turn) * side + sin(turn) * other)
        if (!nrow(dirs) || all(acos(pmin(1, dirs %*% v)) >= min_angle * pi / 180)) dirs <- rbind(dirs, v)
    }
    unname(dirs)
}

# Arc lengths along a curve whose spacing grows from `spacing` at its start to `ratio` times
# that at its end (geometrically): even, or at random with that changing density.
ramp_arc_lengths <- function(len, spacing, regime, ratio = 5) {
    rate <- log(ratio) / len
    total <- (1 - exp(-rate * len)) / (rate * spacing)
    n <- max(3L, round(total))
    u <- if (regime == "even") (seq_len(n) - 0.5) * total / n else sort(stats::runif(n, 0, total))
    -log(1 - u * rate * spacing) / rate
}

# Plane curves placed at random in a box, each at least `apart` from the others: `make()`
# gives a polyline at the origin.
place_apart <- function(makers, box, apart) {
    placed <- list()
    for (make in makers) {
        repeat {
            poly <- make()
            turn <- stats::runif(1, 0, 2 * pi)
            poly <- poly %*% matrix(c(cos(turn), sin(turn), -sin(turn), cos(turn)), 2)
            poly <- sweep(poly, 2, stats::runif(2, 0, box) - colMeans(poly), `+`)
            if (all(poly >= 0 & poly <= box) &&
                all(vapply(placed, function(q) curve_gap(poly, q) >= apart, logical(1)))) break
        }
        placed[[length(placed) + 1L]] <- poly
    }
    placed
}

# A network of strokes: a long one, then short, gently bent strokes (8-40 long) that leave an
# existing stroke at 45-90 degrees and end on the first other stroke they meet (or end free);
# no stroke runs within 3 of another away from its own ends.
stroke_network <- function(n_strokes) {
    segments_of <- function(p) list(from = p[-nrow(p), , drop = FALSE], to = p[-1L, , drop = FALSE])
    first <- segment_curve(c(0, 0), c(60, stats::runif(1, -6, 6)))
    strokes <- list(first)
    tries <- 0L
    while (length(strokes) < n_strokes && tries < 2000L) {
        tries <- tries + 1L
        parent <- strokes[[sample.int(length(strokes), 1L)]]
        plen <- curve_length(parent)
        at <- stats::runif(1, 0.15, 0.85) * plen
        start <- along_curve(parent, c(at - 0.5, at, at + 0.5))
        tangent <- unit(start[3, ] - start[1, ])
        angle <- atan2(tangent[2], tangent[1]) + sample(c(-1, 1), 1L) * stats::runif(1, 45, 90) * pi / 180
        bend <- stats::runif(1, -1 / 25, 1 / 25)
        path <- heading_curve(function(s) rep(bend, length(s)), stats::runif(1, 8, 40),
                              start = start[2, ], heading = angle)
        # Cut where the path first meets another stroke, away from its start.
        seg <- segments_of(path)
        cut <- Inf
        lo <- apply(path, 2, min)
        hi <- apply(path, 2, max)
        for (other in strokes) {
            if (any(apply(other, 2, max) < lo | apply(other, 2, min) > hi)) next
            o <- segments_of(other)
            hit <- segment_hits(seg$from, seg$to, o$from, o$to)
            along <- (hit[, "i"] - 1 + hit[, "t"]) * curve_length(path) / nrow(seg$from)
            along <- along[along > 3]
            if (length(along)) cut <- min(cut, min(along))
        }
        if (is.finite(cut)) path <- along_curve(path, seq(0, cut, length.out = max(2L, ceiling(cut / 0.5) + 1L)))
        len <- curve_length(path)
        if (len < 6) next
        inner <- along_curve(path, seq(4, len - 4, length.out = max(2L, ceiling((len - 8) / 0.5))))
        if (all(vapply(strokes, function(q) nearest_on_curve(inner, q) >= 3, logical(1))))
            strokes[[length(strokes) + 1L]] <- path
    }
    strokes
}

# Straight or gently curved tracks from the origin, seen only where they cross concentric
# layers (circles in 2-D, cylinders about the z axis in 3-D): the hits and the tracks.
layer_hits <- function(dims, regime, jitter) {
    n_layers <- sample(8:15, 1L)
    inner <- if (dims == 3L) 30 else 20
    steps <- if (regime == "even") rep(10, n_layers - 1L) else stats::runif(n_layers - 1L, 6, 14)
    radii <- inner + c(0, cumsum(steps))
    reach <- max(radii) + 1
    n_tracks <- if (dims == 3L) sample(80:120, 1L) else sample(40:80, 1L)
    tracks <- lapply(seq_len(n_tracks), function(i) {
        phi <- stats::runif(1, 0, 2 * pi)
        rho <- sample(c(-1, 1), 1L) * stats::runif(1, 150, 600)
        len <- 2 * abs(rho) * asin(reach / (2 * abs(rho)))
        z0 <- stats::runif(1, -2, 2)
        slope <- stats::runif(1, -0.3, 0.3)
        # Vertices 2 apart: the chords stray less than 0.004 from tracks this straight.
        trace_curve(function(u) {
            s <- len * u
            xy <- cbind(rho * (sin(phi + s / rho) - sin(phi)), -rho * (cos(phi + s / rho) - cos(phi)))
            if (dims == 3L) cbind(xy, z0 + slope * s) else xy
        }, step = 2)
    })
    hits <- lapply(tracks, function(poly) {
        r <- sqrt(rowSums(poly[, 1:2, drop = FALSE]^2))
        i <- findInterval(radii, r, all.inside = TRUE)
        w <- (radii - r[i]) / (r[i + 1L] - r[i])
        on <- poly[i, , drop = FALSE] * (1 - w) + poly[i + 1L, , drop = FALSE] * w
        if (regime == "random") on <- on[stats::runif(nrow(on)) >= 0.1, , drop = FALSE]
        on + matrix(stats::rnorm(length(on), sd = jitter), ncol = dims)
    })
    list(tracks = tracks, hits = hits, radii = radii)
}

# Hits of noise on the layers: a random layer, a random place on it (in 3-D within the
# layer's hits along z).
layer_noise <- function(n, radii, hits, dims) {
    all_hits <- do.call(rbind, hits)
    layer <- sample.int(length(radii), n, replace = TRUE)
    phi <- stats::runif(n, 0, 2 * pi)
    xy <- cbind(radii[layer] * cos(phi), radii[layer] * sin(phi))
    if (dims == 2L) return(xy)
    cbind(xy, stats::runif(n, min(all_hits[, 3]), max(all_hits[, 3])))
}

# The jitter a hard kind sets for itself, in place of the plan's.
quality_hard_jitter <- c(layers_3d = 0.03, layers_2d = 0.03, sparse_along = 0.03,
                         tracks_jitter = 0.5, tracks_anisotropic = 0.5)

# One scene of a hard kind, drawn from the current random state: the scene and its detail.
hard_scene <- function(kind, regime, jitter, noise) {
    pick <- function(v) v[sample.int(length(v), 1L)]
    ordered <- FALSE
    spacing <- NULL
    draw <- draw_arc_lengths
    holes <- NULL
    axes <- NULL
    detail <- ""
    if (kind %in% c("layers_3d", "layers_2d")) {
        dims <- if (kind == "layers_3d") 3L else 2L
        layers <- layer_hits(dims, regime, jitter)
        detail <- sprintf("%d tracks, %d layers", length(layers$tracks), length(layers$radii))
        n <- length(layers$tracks)
        scene <- finish_scene(layers$tracks, layers$hits, regime, jitter, noise, rep(1, n), FALSE,
                              sigma = rep(jitter, n), margin = 0,
                              background = function(k) layer_noise(k, layers$radii, layers$hits, dims))
        return(list(scene = scene, detail = detail))
    }
    curves <- switch(kind,
        figure_eight = {
            height <- pick(c(12, 16, 20))
            detail <- sprintf("40 x %d", 2 * height)
            list(trace_curve(function(u) cbind(40 * sin(2 * pi * u), height * sin(4 * pi * u))))
        },
        limacon = {
            b <- stats::runif(1, 7, 12)
            detail <- sprintf("inner loop %.0f", 20 - b)
            list(trace_curve(function(u) {
                a <- 2 * pi * u
                r <- b + 20 * cos(a)
                cbind(r * cos(a), r * sin(a))
            }))
        },
        trefoil = {
            size <- stats::runif(1, 10, 12)
            detail <- sprintf("size %.0f", size)
            list(trace_curve(function(u) {
                a <- 2 * pi * u
                size * cbind(sin(a) + 2 * sin(2 * a), cos(a) - 2 * cos(2 * a))
            }))
        },
        spiral_loops = {
            radius <- stats::runif(1, 18, 25)
            drift <- stats::runif(1, 6, 9)
            detail <- sprintf("3 loops, radius %.0f", radius)
            list(trace_curve(function(u) {
                a <- 3.25 * 2 * pi * u
                cbind(radius * cos(a) + drift * a, radius * sin(a))
            }))
        },
        meander = ,
        meander_ordered = {
            ordered <- kind == "meander_ordered"
            poly <- meander_curve()
            detail <- sprintf("length 450, %d self-crossings", self_crossings(poly))
            list(poly)
        },
        sparse_along = {
            radius <- stats::runif(1, 100, 150)
            apart <- stats::runif(1, 0.4, 0.7)
            detail <- sprintf("4 arcs %.2f apart", apart)
            lapply(0:3, function(j) {
                r <- radius + j * apart
                from <- stats::runif(1, 0, 1) / r
                arc_curve(c(0, 0), r, from, from + 80 / r)
            })
        },
        tight_bends = {
            rho <- stats::runif(2, 5, 7)
            run <- stats::runif(1, 20, 30)
            detail <- sprintf("radii %.1f and %.1f", rho[1], rho[2])
            hairpin <- pi * rho[1]
            corner <- pi / 2 * rho[2]
            list(heading_curve(piecewise_curvature(c(run, hairpin, run, hairpin, run, hairpin, run),
                                                   c(0, 1, 0, -1, 0, 1, 0) / rho[1]),
                               4 * run + 3 * hairpin),
                 heading_curve(piecewise_curvature(c(20, corner, 20, corner, 20, corner, 20, corner, 20),
                                                   c(0, -1, 0, 1, 0, -1, 0, 1, 0) / rho[2]),
                               100 + 4 * corner, start = c(0, -30), heading = pi / 4))
        },
        tracks_jitter = ,
        tracks_anisotropic = {
            apart <- pick(10:20)
            if (kind == "tracks_anisotropic") axes <- jitter * c(0.16, 0.16, 1)
            detail <- sprintf("8 tracks, %d+ degrees apart%s", apart,
                              if (is.null(axes)) "" else sprintf(", jitter %.2f in x, y", axes[1]))
            track_curves(cone_directions(8, 35, apart), 60)
        },
        density_ramp = {
            draw <- ramp_arc_lengths
            detail <- "spacing 1 to 5 along"
            reach <- sqrt(150^2 - 100^2)
            list(segment_curve(c(0, 0), c(200, 0)),
                 arc_curve(c(100, -90), 150, atan2(reach, 100), atan2(reach, -100)))
        },
        gaps_short = {
            split <- function(from, to, gap) {
                len <- sqrt(sum((to - from)^2))
                at <- stats::runif(1, 0.35, 0.65) * (len - gap)
                dir <- (to - from) / len
                list(segment_curve(from, from + at * dir), segment_curve(from + (at + gap) * dir, to))
            }
            gaps <- stats::runif(2, 11, 13)
            starts <- c(stats::runif(1, 30, 50), stats::runif(1, 90, 110))
            holes <- list(NULL, NULL, NULL, NULL, lapply(starts, function(s) c(s, s + 3)))
            detail <- sprintf("gaps %.1f and %.1f; holes 3", gaps[1], gaps[2])
            c(split(c(0, 0), c(150, 0), gaps[1]), split(c(0, 30), c(150, 40), gaps[2]),
              list(segment_curve(c(0, 60), c(150, 65))))
        },
        branch = {
            angle <- pick(c(15, 20, 30, 45)) * pi / 180
            at <- stats::runif(1, 70, 130)
            detail <- sprintf("arm at %.0f degrees", angle * 180 / pi)
            list(segment_curve(c(0, 0), c(160, 0)),
                 segment_curve(c(at, 0), c(at, 0) + 70 * c(cos(angle), sin(angle))))
        },
        short_curves = {
            long <- lapply(1:3, function(i) {
                len <- stats::runif(1, 100, 150)
                function() segment_curve(c(0, 0), c(len, 0))
            })
            short <- lapply(1:8, function(i) {
                n <- sample(5:15, 1L)
                bend <- stats::runif(1, -1 / 15, 1 / 15)
                function() heading_curve(function(s) rep(bend, length(s)), n)
            })
            detail <- "3 long, 8 of 5-15 points"
            place_apart(c(long, short), 200, 8)
        },
        stroke_network = {
            n <- sample(15:25, 1L)
            detail <- sprintf("%d strokes", n)
            stroke_network(n)
        },
        stop(sprintf("unknown scene kind \"%s\"", kind)))
    if (is.null(spacing)) spacing <- rep(1, length(curves))
    list(scene = build_scene(curves, regime, jitter, noise, spacing, ordered = ordered, draw = draw,
                             holes = holes, axes = axes),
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
    if (!kind %in% c(quality_kinds, quality_hard_kinds)) stop(sprintf("unknown scene kind \"%s\"", kind))
    if (!regime %in% quality_regimes) stop(sprintf("unknown sampling regime \"%s\"", regime))
    if (kind %in% quality_hard_kinds && density != 1)
        stop(sprintf("kind \"%s\" has no dense form (density 1 only)", kind))
    shape <- NULL
    scene <- with_seed(seed, {
        if (kind %in% quality_kinds) {
            shape <- kind_curves(kind)
            build_scene(shape$curves, regime, jitter, noise, shape$spacing / density,
                        ordered = kind == "spiral_ordered")
        } else {
            shape <- hard_scene(kind, regime, jitter, noise)
            shape$scene
        }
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
# spacings (or a kind's own, from own_jitter), plus copies of four of them scaled by 1000 and
# 0.001. Each scene has its own seed (set seed x 1000 + row), so sets with different seeds
# share no scene.
quality_scene_plan <- function(seed, kinds = quality_kinds, own_jitter = NULL) {
    with_seed(seed, {
        plan <- expand.grid(regime = quality_regimes, kind = kinds, stringsAsFactors = FALSE)
        plan$noise <- sample(c(0.1, 0.2, 0.3), nrow(plan), replace = TRUE)
        plan$jitter <- sample(c(0.1, 0.2, 0.3), nrow(plan), replace = TRUE)
        own <- plan$kind %in% names(own_jitter)
        plan$jitter[own] <- own_jitter[plan$kind[own]]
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

# A seeded set of the hard kinds, every one in both regimes, noise 10-30 %, jitter 0.1-0.3
# spacings (or the kind's own, quality_hard_jitter), plus copies of four scenes scaled by 1000
# and 0.001: the tuning set is seed 61, the validation set seed 62.
quality_hard_plan <- function(seed) quality_scene_plan(seed, quality_hard_kinds, quality_hard_jitter)

quality_hard_set <- function(seed) {
    plan <- quality_hard_plan(seed)
    lapply(seq_len(nrow(plan)), function(i) {
        with(plan[i, ], quality_scene(kind, regime, seed, noise, jitter, scale))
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

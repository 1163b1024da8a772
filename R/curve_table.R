# What each curve is: its length along its path, its largest gap, whether it closes, and the
# straight line, arc or helix that fits it best, with the fit's parameters.

curves <- function(object, ...) UseMethod("curves")

# A curve whose path ends come within this many spacings of each other closes, where it is at
# least closed_from spacings long.
closed_within <- 3
closed_from <- 20

curves.quorvel <- function(object, ...) {
    P <- object$points
    dims <- ncol(P)
    M <- if (dims == 2L) cbind(P, 0) else P
    storage.mode(M) <- "double"
    ways <- if (object$n_curves) .Call(`_quorvel_curve_paths`, M, object$curves, isTRUE(object$ordered))
            else list()
    rows <- lapply(seq_along(ways), function(j) curve_row(ways[[j]], P, object$curves[[j]]))
    shared <- vapply(object$curves, function(r) sum(lengths(object$labels[r]) > 1L), integer(1))
    columns <- c("direction", if (dims == 3L) "axis", "centre")
    axes <- c("x", "y", "z")[seq_len(dims)]
    out <- data.frame(curve = seq_len(object$n_curves), points = lengths(object$curves),
                      shared = shared,
                      length = vapply(rows, `[[`, numeric(1), "length"),
                      gap = vapply(rows, `[[`, numeric(1), "gap"),
                      closed = vapply(rows, `[[`, logical(1), "closed"),
                      shape = vapply(rows, `[[`, character(1), "shape"),
                      rms = vapply(rows, `[[`, numeric(1), "rms"),
                      stringsAsFactors = FALSE)
    for (what in columns)
        for (k in seq_len(dims))
            out[[paste(what, axes[k], sep = "_")]] <-
                vapply(rows, function(r) r[[what]][k], numeric(1))
    out$radius <- vapply(rows, `[[`, numeric(1), "radius")
    if (dims == 3L) out$pitch <- vapply(rows, `[[`, numeric(1), "pitch")
    out
}

# One curve's row: the path's length (closed: with the step from its last point to its first),
# the tree's largest edge and the best of the fits by the Bayesian information criterion.
curve_row <- function(way, P, rows) {
    dims <- ncol(P)
    X <- P[way$path, , drop = FALSE]
    ends <- if (nrow(X) >= 2L) sqrt(sum((X[nrow(X), ] - X[1L, ])^2)) else 0
    closed <- way$spacing > 0 && way$length >= closed_from * way$spacing &&
        ends <= closed_within * way$spacing
    fits <- list(straight = fit_line(P[rows, , drop = FALSE]))
    if (nrow(X) >= 4L) {
        fits$arc <- fit_arc(P[rows, , drop = FALSE])
        if (dims == 3L && nrow(X) >= 6L) fits$helix <- fit_helix(P[rows, , drop = FALSE], X)
    }
    n <- length(rows)
    bic <- vapply(fits, function(f) n * log(max(f$rss, 1e-300) / n) + f$parameters * log(n),
                  numeric(1))
    best <- fits[[which.min(bic)]]
    na <- rep(NA_real_, dims)
    list(length = smoothed_length(X, way$arc, way$spacing) + if (closed) ends else 0,
         gap = way$gap, closed = closed,
         shape = names(fits)[which.min(bic)], rms = sqrt(best$rss / n),
         direction = if (is.null(best$direction)) na else best$direction,
         axis = if (is.null(best$axis)) na else best$axis,
         centre = best$centre, radius = if (is.null(best$radius)) NA_real_ else best$radius,
         pitch = if (is.null(best$pitch)) NA_real_ else best$pitch)
}

# The length of the path averaged over 3 spacings on either side along it (the window
# narrowing towards the ends), as the curve finder smooths a path: the jitter of the points
# does not add to it.
smoothed_length <- function(X, arc, spacing) {
    n <- nrow(X)
    if (n < 3L || !(spacing > 0)) return(if (n) arc[n] else 0)
    half <- pmin(3 * spacing, arc, arc[n] - arc)
    lo <- findInterval(arc - half, arc, left.open = TRUE) + 1L
    hi <- findInterval(arc + half, arc)
    sums <- rbind(0, apply(X, 2L, cumsum))
    S <- (sums[hi + 1L, , drop = FALSE] - sums[lo, , drop = FALSE]) / (hi - lo + 1L)
    sum(sqrt(rowSums(diff(S)^2)))
}

# Principal axes of the points: centre and the right singular vectors, largest first.
principal_axes <- function(X) {
    centre <- colMeans(X)
    list(centre = centre, axes = svd(sweep(X, 2L, centre), nu = 0)$v)
}

# A unit vector, its largest component positive, so that a direction has one sign.
oriented <- function(v) {
    v <- v / sqrt(sum(v^2))
    if (v[which.max(abs(v))] < 0) -v else v
}

# The line through the centroid along the first principal axis. Its parameters: a point and
# a direction (2 in 2-D, 4 in 3-D).
fit_line <- function(X) {
    dims <- ncol(X)
    pa <- principal_axes(X)
    d <- pa$axes[, 1L]
    Y <- sweep(X, 2L, pa$centre)
    along <- Y %*% d
    rss <- sum(Y^2) - sum(along^2)
    list(rss = max(rss, 0), parameters = 2 * (dims - 1L), direction = oriented(d),
         centre = pa$centre)
}

# A circle by least squares in the plane of the points (x^2 + y^2 + D x + E y + F = 0), in 2-D
# the plane of the coordinates. Coordinates of the points in the plane and back.
circle_in_plane <- function(U) {
    A <- cbind(U, 1)
    b <- -rowSums(U^2)
    coef <- tryCatch(qr.solve(A, b), error = function(e) NULL)
    if (is.null(coef)) return(NULL)
    centre <- -coef[1:2] / 2
    radius2 <- sum(centre^2) - coef[3]
    if (!is.finite(radius2) || radius2 <= 0) return(NULL)
    list(centre = centre, radius = sqrt(radius2))
}

fit_arc <- function(X) {
    dims <- ncol(X)
    if (dims == 2L) {
        circle <- circle_in_plane(X)
        if (is.null(circle)) return(list(rss = Inf, parameters = 3))
        rho <- sqrt(rowSums(sweep(X, 2L, circle$centre)^2))
        return(list(rss = sum((rho - circle$radius)^2), parameters = 3,
                    centre = circle$centre, radius = circle$radius))
    }
    pa <- principal_axes(X)
    basis <- pa$axes[, 1:2]
    normal <- pa$axes[, 3L]
    Y <- sweep(X, 2L, pa$centre)
    circle <- circle_in_plane(Y %*% basis)
    if (is.null(circle)) return(list(rss = Inf, parameters = 6))
    U <- Y %*% basis
    rho <- sqrt(rowSums(sweep(U, 2L, circle$centre)^2))
    off <- Y %*% normal
    list(rss = sum((rho - circle$radius)^2) + sum(off^2), parameters = 6,
         axis = oriented(normal), centre = pa$centre + drop(basis %*% circle$centre),
         radius = circle$radius)
}

# A helix: its tangents all make one angle with its axis, so the axis is the direction along
# which the path's steps vary least; about it the points lie on a circle, and their height
# along it grows with their phase by pitch / (2 pi).
fit_helix <- function(X, path) {
    steps <- diff(path)
    steps <- steps / sqrt(rowSums(steps^2))
    steps <- steps[is.finite(rowSums(steps)), , drop = FALSE]
    if (nrow(steps) < 3L) return(list(rss = Inf, parameters = 8))
    axis <- svd(sweep(steps, 2L, colMeans(steps)), nu = 0)$v[, 3L]
    basis <- svd(diag(3) - tcrossprod(axis), nu = 2)$u
    centre0 <- colMeans(X)
    circle <- circle_in_plane(sweep(X, 2L, centre0) %*% basis)
    if (is.null(circle)) return(list(rss = Inf, parameters = 8))
    centre <- centre0 + drop(basis %*% circle$centre)
    phase_of <- function(Z) {
        U <- sweep(Z, 2L, centre) %*% basis
        atan2(U[, 2L], U[, 1L])
    }
    # the phase unwrapped along the path gives the height's rate per turn
    phase <- phase_of(path)
    turn <- c(0, cumsum(((diff(phase) + pi) %% (2 * pi)) - pi)) + phase[1L]
    height <- drop(sweep(path, 2L, centre) %*% axis)
    slope <- if (stats::var(turn) > 0) stats::cov(turn, height) / stats::var(turn) else 0
    pitch <- 2 * pi * slope
    # every point's offset from the helix: across, from the circle; along the axis, from the
    # nearest turn at its phase
    U <- sweep(X, 2L, centre) %*% basis
    rho <- sqrt(rowSums(U^2))
    h <- drop(sweep(X, 2L, centre) %*% axis)
    base <- mean(height - slope * turn)
    along <- if (abs(pitch) > 0) {
        phi <- atan2(U[, 2L], U[, 1L])
        r <- (h - base - slope * phi) %% pitch
        pmin(abs(r), abs(pitch) - abs(r))
    } else h - base
    list(rss = sum((rho - circle$radius)^2) + sum(along^2), parameters = 8,
         axis = oriented(axis),
         centre = centre, radius = circle$radius, pitch = abs(pitch))
}

# The curves new points lie on: each curve's band (its points' typical distance to its
# smoothed path, as the run gave the curve its points) laid over them.
predict.quorvel <- function(object, newdata, ...) {
    call <- sys.call()
    if (missing(newdata)) return(object$labels)
    if (NROW(newdata) == 0L) return(list())
    dims <- ncol(object$points)
    N <- check_points(coordinate_columns(newdata, NULL, call), call)
    if (ncol(N) != dims)
        argument_error(sprintf("`newdata` has %d coordinates, the result %d", ncol(N), dims), call)
    if (nrow(N) == 0L) return(list())
    M <- object$points
    if (dims == 2L) {
        M <- cbind(M, 0)
        N <- cbind(N, 0)
    }
    storage.mode(M) <- "double"
    run_native(.Call(`_quorvel_curves_near`, M, object$curves, N, isTRUE(object$ordered)), call)
}

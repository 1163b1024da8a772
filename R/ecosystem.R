# The verbs of the packages R users reach for, on a result: stats' fitted() and nobs(),
# rgl's plot3d(), ggplot2's autoplot() and fortify(), and broom's tidy(), glance() and
# augment(). The methods for generics of suggested packages are registered only when those
# packages are loaded (NAMESPACE), so that quorvel works without them.

# The one curve of every point, 0 for noise, as cutree() and dbscan() give it.
fitted.quorvel <- function(object, ...) object$cluster

nobs.quorvel <- function(object, ...) length(object$labels)

# The points with their curve, for ggplot2: x, y (z), curve (a factor, NA for noise), all the
# curves of a point ("1;2"), and whether it is noise or on several curves.
fortify.quorvel <- function(model, data, ...) {
    P <- model$points
    out <- data.frame(P, check.names = FALSE)
    names(out) <- c("x", "y", "z")[seq_len(ncol(P))]
    cluster <- model$cluster
    out$curve <- factor(ifelse(cluster == 0L, NA, cluster), levels = seq_len(model$n_curves))
    out$curves <- vapply(model$labels, paste, character(1), collapse = ";")
    out$noise <- cluster == 0L
    out$overlap <- lengths(model$labels) > 1L
    out
}

# The points coloured by curve (3-D results: the x-y projection); past 12 curves each curve's
# number at an end instead of a legend. which = "heights" or "cover" as in plot().
autoplot.quorvel <- function(object, which = c("curves", "heights", "cover"), ...) {
    which <- match.arg(which)
    gg <- asNamespace("ggplot2")
    # the data pronoun of the aesthetics' data mask, which stands in front of this binding
    .data <- NULL
    if (which == "heights") {
        h <- object$cdist
        d <- data.frame(merge = seq_along(h), height = pmax(h, 1e-12))[is.finite(h), ]
        return(gg$ggplot(d, gg$aes(.data$merge, .data$height)) + gg$geom_point(size = 0.6) +
                   gg$scale_y_log10() +
                   gg$geom_hline(yintercept = object$params$t_real, colour = "red", linetype = 2) +
                   gg$labs(x = "merge (ascending height)", y = "height",
                           title = "Merge heights of the triplet dendrogram",
                           subtitle = sprintf("cut distance t = %s", num(object$params$t_real))))
    }
    if (which == "cover") {
        if (!length(object$cover$t)) stop("autoplot(): the result was not cut by the cover rule",
                                          call. = FALSE)
        d <- data.frame(t = object$cover$t,
                        share = object$cover$coverage / length(object$labels))[is.finite(object$cover$t), ]
        return(gg$ggplot(d, gg$aes(.data$t, .data$share)) + gg$geom_line() + gg$geom_point() +
                   gg$scale_x_log10() + gg$ylim(0, 1) +
                   gg$geom_vline(xintercept = object$params$t_real, colour = "red", linetype = 2) +
                   gg$labs(x = "cut distance t (log scale)",
                           y = "share of the points on curve-like pieces",
                           title = "Coverage of the cuts the cover rule tried",
                           subtitle = sprintf("cut taken: t = %s", num(object$params$t_real))))
    }
    d <- fortify.quorvel(object)
    names <- colnames(object$points)
    n <- object$n_curves
    p <- gg$ggplot(d, gg$aes(.data$x, .data$y)) +
        gg$geom_point(data = d[d$noise, ], colour = noise_colour, size = 0.8) +
        gg$geom_point(data = d[!d$noise, ], gg$aes(colour = .data$curve), size = 1.2) +
        gg$scale_colour_manual(values = stats::setNames(curve_colours(n), seq_len(n)),
                               guide = if (n > legend_curves) "none" else "legend") +
        gg$coord_equal() +
        gg$labs(x = names[1], y = names[2], colour = "curve",
                title = sprintf("%d %s", n, if (n == 1L) "curve" else "curves"),
                subtitle = if (ncol(object$points) == 3L) "x-y projection")
    if (n > legend_curves) {
        ends <- curve_ends(object)
        p <- p + gg$geom_text(data = data.frame(x = d$x[ends], y = d$y[ends], label = seq_len(n)),
                              gg$aes(.data$x, .data$y, label = .data$label),
                              colour = curve_colours(n), size = 2.5, vjust = -0.6,
                              inherit.aes = FALSE)
    }
    p
}

# An interactive 3-D view in rgl: noise grey, each curve its colour; past 12 curves each
# curve's number at an end. A 2-D result lies in the plane z = 0.
plot3d.quorvel <- function(x, size = 3, ...) {
    rgl <- asNamespace("rgl")
    P <- x$points
    if (ncol(P) == 2L) P <- cbind(P, z = 0)
    cols <- rep(noise_colour, nrow(P))
    palette <- curve_colours(x$n_curves)
    for (i in seq_len(x$n_curves)) cols[x$curves[[i]]] <- palette[i]
    ids <- rgl$plot3d(P[, 1], P[, 2], P[, 3], col = cols, size = size,
                      xlab = colnames(P)[1], ylab = colnames(P)[2], zlab = colnames(P)[3], ...)
    if (x$n_curves > legend_curves) {
        ends <- curve_ends(x)
        rgl$text3d(P[ends, 1], P[ends, 2], P[ends, 3], texts = seq_along(ends), col = palette,
                   adj = c(0.5, -0.5))
    }
    invisible(ids)
}

# broom: one row per curve (curves()), one row for the run, and the points with their curve.
tidy.quorvel <- function(x, ...) as_table(curves.quorvel(x))

glance.quorvel <- function(x, ...) {
    p <- x$params
    as_table(data.frame(points = length(x$labels), dims = ncol(x$points), curves = x$n_curves,
                        noise = length(x$noise), overlaps = length(x$overlaps),
                        rule = p$rule, t = p$t_real, dnn = p$dnn_real,
                        tracks = isTRUE(x$cover$tracks),
                        kept = if (isTRUE(p$thin_real > 0)) as.integer(p$kept) else length(x$labels),
                        stringsAsFactors = FALSE))
}

# data: the points the result was found in (default: its coordinates) with .cluster (a factor,
# 0 for noise, as augment() gives kmeans clusters), .curves ("1;2") and .noise; newdata: new
# points, whose curves predict() gives.
augment.quorvel <- function(x, data = NULL, newdata = NULL, ...) {
    if (!is.null(newdata)) {
        labels <- predict.quorvel(x, newdata)
        out <- as.data.frame(newdata)
    } else {
        labels <- x$labels
        out <- if (is.null(data)) as.data.frame(x$points) else as.data.frame(data)
        if (nrow(out) != length(labels))
            stop(sprintf("augment(): `data` has %d rows, the result %d points", nrow(out),
                         length(labels)), call. = FALSE)
    }
    cluster <- cluster_vector(labels)
    out$.cluster <- factor(cluster, levels = 0:max(c(0L, x$n_curves)))
    out$.curves <- vapply(labels, paste, character(1), collapse = ";")
    out$.noise <- cluster == 0L
    as_table(out)
}

# A tibble where tibble is installed (as it is with broom), otherwise the data frame.
as_table <- function(df) {
    if (requireNamespace("tibble", quietly = TRUE)) tibble::as_tibble(df) else df
}

# Pictures of a "quorvel" result in base graphics: the points coloured by curve (2-D, or 3-D
# as a perspective view or three projections) and the merge heights with the cut distance.

curve_colours <- function(n) {
    if (n == 0L) return(character(0))
    hcl.colors(max(n, 2L), "Dark 3")[seq_len(n)]
}

noise_colour <- "grey70"

# Draws one scatter of the points given as plot coordinates (u, v): noise first, then each
# curve, then a ring around every point on several curves.
draw_labelled <- function(object, u, v, cex) {
    cols <- curve_colours(object$n_curves)
    points(u[object$noise], v[object$noise], pch = 20, cex = cex * 0.8, col = noise_colour)
    for (i in seq_len(object$n_curves)) {
        rows <- object$curves[[i]]
        points(u[rows], v[rows], pch = 20, cex = cex, col = cols[i])
    }
    points(u[object$overlaps], v[object$overlaps], pch = 1, cex = cex * 1.8, lwd = 1.2)
}

add_legend <- function(object, cex) {
    n <- object$n_curves
    shown <- seq_len(min(n, 8L))
    text <- c(if (n) paste("curve", shown), if (n > 8L) sprintf("... (%d curves)", n),
              "noise", if (length(object$overlaps)) "on several curves")
    col <- c(curve_colours(n)[shown], if (n > 8L) NA, noise_colour,
             if (length(object$overlaps)) "black")
    pch <- c(rep(20, length(shown)), if (n > 8L) NA, 20, if (length(object$overlaps)) 1)
    legend("topright", legend = text, col = col, pch = pch, cex = 0.8 * cex,
                     bg = adjustcolor("white", 0.8), box.col = "grey80", inset = 0.01)
}

padded_range <- function(v) {
    r <- range(v)
    if (r[1] == r[2]) r + c(-1, 1) else r
}

plot_curves_2d <- function(object, u, v, xlab, ylab, main, cex, legend, ...) {
    plot(u, v, type = "n", asp = 1, xlab = xlab, ylab = ylab, main = main, ...)
    draw_labelled(object, u, v, cex)
    if (legend) add_legend(object, cex)
}

plot_curves_3d <- function(object, theta, phi, main, cex, legend, ...) {
    P <- object$points
    xr <- padded_range(P[, 1])
    yr <- padded_range(P[, 2])
    zr <- padded_range(P[, 3])
    # An empty surface: persp() only sets up the box and the projection.
    pmat <- persp(xr, yr, matrix(zr[1], 2, 2), zlim = zr, theta = theta, phi = phi,
                            border = NA, col = NA, xlab = "x", ylab = "y", zlab = "z",
                            main = main, ticktype = "detailed", ...)
    projected <- trans3d(P[, 1], P[, 2], P[, 3], pmat)
    draw_labelled(object, projected$x, projected$y, cex)
    if (legend) add_legend(object, cex)
}

# On a log scale, the way the cover rule looks at them: its candidates are a grid of factors
# of the median. Zero heights sit at the rule's floor.
plot_heights <- function(object, main, log = "y", ...) {
    h <- object$cdist
    p <- object$params
    if (is.null(main)) main <- "Merge heights of the triplet dendrogram"
    if (length(h) == 0L) {
        plot.new()
        title(main = main)
        text(0.5, 0.5, "no merges: fewer than two triplets")
        return(invisible())
    }
    shown <- is.finite(h)
    if (grepl("y", log)) h <- pmax(h, 1e-12)
    if (!any(shown)) {
        plot.new()
        title(main = main)
        text(0.5, 0.5, "no finite merge heights")
        return(invisible())
    }
    plot(seq_along(h)[shown], h[shown], pch = 20, cex = 0.6, log = log,
         xlab = "merge (ascending height)", ylab = "height", main = main, ...)
    if (is.finite(p$t_real)) abline(h = p$t_real, col = "red", lty = 2)
    how <- if (!p$tauto) "given" else if (object$no_jump) "jump rule, no jump found"
           else sprintf("%s rule", p$rule)
    legend("topleft", legend = sprintf("cut distance t = %s (%s)", num(p$t_real), how),
                     col = "red", lty = 2, bty = "n", cex = 0.9)
}

plot.quorvel <- function(x, which = c("curves", "heights", "projections"), theta = 30, phi = 20,
                         main = NULL, cex = 1, legend = TRUE, ...) {
    which <- match.arg(which)
    if (which == "heights") {
        plot_heights(x, main, ...)
        return(invisible(x))
    }
    if (is.null(main)) main <- sprintf("%d %s", x$n_curves, if (x$n_curves == 1L) "curve" else "curves")
    P <- x$points
    if (ncol(P) == 2L) {
        plot_curves_2d(x, P[, 1], P[, 2], "x", "y", main, cex, legend, ...)
    } else if (which == "curves") {
        plot_curves_3d(x, theta, phi, main, cex, legend, ...)
    } else {
        old <- par(mfrow = c(1, 3), oma = c(0, 0, 2, 0))
        on.exit(par(old))
        views <- list(c(1, 2), c(1, 3), c(2, 3))
        for (i in seq_along(views)) {
            a <- views[[i]]
            plot_curves_2d(x, P[, a[1]], P[, a[2]], colnames(P)[a[1]], colnames(P)[a[2]], NULL,
                           cex, legend && i == 1L, ...)
        }
        mtext(main, outer = TRUE, font = 2)
    }
    invisible(x)
}

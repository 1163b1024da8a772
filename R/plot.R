# Pictures of a "quorvel" result in base graphics: the points coloured by curve (2-D, or 3-D
# as a perspective view or three projections), the merge heights with the cut distance and
# the coverage of the cover rule's cuts.

# Up to 8 curves a qualitative palette; more, hues a golden angle apart at five lightnesses
# in turn, so that neighbouring numbers never look alike and no colour comes back.
curve_colours <- function(n) {
    if (n == 0L) return(character(0))
    if (n <= 8L) return(hcl.colors(max(n, 2L), "Dark 3")[seq_len(n)])
    j <- seq_len(n) - 1L
    hcl(h = (j * 137.50776) %% 360, c = c(75, 55, 90, 60, 80)[j %% 5L + 1L],
        l = c(45, 72, 58, 38, 65)[j %% 5L + 1L], fixup = TRUE)
}

noise_colour <- "grey70"

# A legend for this many curves at most; past it every curve is labelled at an end instead.
legend_curves <- 12L

# Rings mark the points on several curves while they are few enough to see the curves past.
ring_overlaps <- function(object, rings) {
    if (!is.na(rings)) return(isTRUE(rings))
    n <- length(object$overlaps)
    n > 0L && n <= max(60, 0.02 * length(object$labels))
}

# Draws one scatter of the points given as plot coordinates (u, v): noise first, then each
# curve, then a ring around every point on several curves; past legend_curves curves, each
# curve's number at the first end of its path.
draw_labelled <- function(object, u, v, cex, rings = NA) {
    cols <- curve_colours(object$n_curves)
    points(u[object$noise], v[object$noise], pch = 20, cex = cex * 0.8, col = noise_colour)
    for (i in seq_len(object$n_curves)) {
        rows <- object$curves[[i]]
        points(u[rows], v[rows], pch = 20, cex = cex, col = cols[i])
    }
    if (ring_overlaps(object, rings))
        points(u[object$overlaps], v[object$overlaps], pch = 1, cex = cex * 1.8, lwd = 1.2)
    if (object$n_curves > legend_curves) {
        ends <- curve_ends(object)
        text(u[ends], v[ends], labels = seq_along(ends), col = cols, cex = 0.7 * cex, font = 2,
             pos = 3, offset = 0.3, xpd = NA)
    }
}

# The first point of each curve's path: where its label goes.
curve_ends <- function(object) {
    M <- object$points
    if (ncol(M) == 2L) M <- cbind(M, 0)
    storage.mode(M) <- "double"
    ways <- .Call(`_quorvel_curve_paths`, M, object$curves, isTRUE(object$ordered))
    vapply(ways, function(w) w$path[1L], integer(1))
}

add_legend <- function(object, cex, rings = NA) {
    n <- object$n_curves
    if (n > legend_curves) return(invisible())
    ringed <- ring_overlaps(object, rings)
    shown <- seq_len(n)
    text <- c(if (n) paste("curve", shown), "noise", if (ringed) "on several curves")
    col <- c(curve_colours(n)[shown], noise_colour, if (ringed) "black")
    pch <- c(rep(20, length(shown)), 20, if (ringed) 1)
    legend("topright", legend = text, col = col, pch = pch, cex = 0.8 * cex,
                     bg = adjustcolor("white", 0.8), box.col = "grey80", inset = 0.01)
}

padded_range <- function(v) {
    r <- range(v)
    if (r[1] == r[2]) r + c(-1, 1) else r
}

plot_curves_2d <- function(object, u, v, xlab, ylab, main, cex, legend, rings = NA, ...) {
    plot(u, v, type = "n", asp = 1, xlab = xlab, ylab = ylab, main = main, ...)
    draw_labelled(object, u, v, cex, rings)
    if (legend) add_legend(object, cex, rings)
}

plot_curves_3d <- function(object, theta, phi, main, cex, legend, rings = NA, ...) {
    P <- object$points
    xr <- padded_range(P[, 1])
    yr <- padded_range(P[, 2])
    zr <- padded_range(P[, 3])
    # An empty surface: persp() only sets up the box and the projection.
    pmat <- persp(xr, yr, matrix(zr[1], 2, 2), zlim = zr, theta = theta, phi = phi,
                            border = NA, col = NA, xlab = colnames(P)[1], ylab = colnames(P)[2],
                            zlab = colnames(P)[3],
                            main = main, ticktype = "detailed", ...)
    projected <- trans3d(P[, 1], P[, 2], P[, 3], pmat)
    draw_labelled(object, projected$x, projected$y, cex, rings)
    if (legend) add_legend(object, cex, rings)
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
    how <- if (identical(p$rule, "cover_at")) "given, finished as the cover rule finishes"
           else if (!p$tauto) "given" else if (object$no_jump) "jump rule, no jump found"
           else sprintf("%s rule", p$rule)
    # above the plot, where no merge can lie under it
    mtext(sprintf("- - cut distance t = %s (%s)", num(p$t_real), how), side = 3, line = 0.25,
          col = "red", cex = 0.85)
}

# How the cover rule chose its cut: the points on pieces that look like single curves at every
# cut it tried, the share of the best that a cut needs, and the cut taken.
plot_cover <- function(object, main, ...) {
    cover <- object$cover
    if (is.null(main)) main <- "Coverage of the cuts the cover rule tried"
    if (!length(cover$t)) {
        plot.new()
        title(main = main)
        text(0.5, 0.5, "not cut by the cover rule: see update(result, t = \"cover\")")
        return(invisible())
    }
    t <- cover$t
    finite <- is.finite(t)
    if (!any(finite)) {
        plot.new()
        title(main = main)
        text(0.5, 0.5, "no usable merge heights: one cut, of everything")
        return(invisible())
    }
    share <- cover$coverage / length(object$labels)
    plot(t[finite], share[finite], type = "b", pch = 20, log = "x", ylim = c(0, 1),
         xlab = "cut distance t (log scale)", ylab = "share of the points on curve-like pieces",
         main = main, ...)
    chosen <- object$params$t_real
    if (identical(object$params$rule, "cover"))
        abline(h = 0.98 * max(share), col = "grey50", lty = 3)
    if (is.finite(chosen)) {
        abline(v = chosen, col = "red", lty = 2)
        points(chosen, share[which.min(abs(log(t / chosen)))], pch = 19, col = "red", cex = 1.4)
    }
    mtext(sprintf("- - cut taken: t = %s%s", num(chosen),
                  if (identical(object$params$rule, "cover")) "; dotted: 98 % of the best coverage"
                  else ""), side = 3, line = 0.25, col = "red", cex = 0.85)
}

plot.quorvel <- function(x, which = c("curves", "heights", "projections", "cover"), theta = 30,
                         phi = 20, main = NULL, cex = 1, legend = TRUE, rings = NA, ...) {
    which <- match.arg(which)
    if (which == "heights") {
        plot_heights(x, main, ...)
        return(invisible(x))
    }
    if (which == "cover") {
        plot_cover(x, main, ...)
        return(invisible(x))
    }
    if (is.null(main)) main <- sprintf("%d %s", x$n_curves, if (x$n_curves == 1L) "curve" else "curves")
    P <- x$points
    if (ncol(P) == 2L) {
        plot_curves_2d(x, P[, 1], P[, 2], colnames(P)[1], colnames(P)[2], main, cex, legend,
                       rings, ...)
    } else if (which == "curves") {
        plot_curves_3d(x, theta, phi, main, cex, legend, rings, ...)
    } else {
        old <- par(mfrow = c(1, 3), oma = c(0, 0, 2, 0))
        on.exit(par(old))
        views <- list(c(1, 2), c(1, 3), c(2, 3))
        for (i in seq_along(views)) {
            a <- views[[i]]
            plot_curves_2d(x, P[, a[1]], P[, a[2]], colnames(P)[a[1]], colnames(P)[a[2]], NULL,
                           cex, legend && i == 1L, rings, ...)
        }
        mtext(main, outer = TRUE, font = 2)
    }
    invisible(x)
}

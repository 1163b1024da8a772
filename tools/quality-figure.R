# Draws a few scenes of the quality benchmark with the curves quorvel's default finds in them, for
# the README (man/figures/README-quality.png). Run from the repository root with the package
# installed: R_LIBS=.rlib Rscript tools/quality-figure.R
library(quorvel)

scenes <- list(
    quorvel:::quality_scene("crossing", "random", seed = 21L, noise = 0.2, jitter = 0.2),
    quorvel:::quality_scene("parallel", "even", seed = 22L, noise = 0.2, jitter = 0.2),
    quorvel:::quality_scene("circle_secant", "random", seed = 23L, noise = 0.2, jitter = 0.2),
    quorvel:::quality_scene("sine_line", "even", seed = 24L, noise = 0.2, jitter = 0.2),
    quorvel:::quality_scene("tracks_curved", "random", seed = 25L, noise = 0.1, jitter = 0.2),
    quorvel:::quality_scene("helices_interleaved", "random", seed = 26L, noise = 0.2, jitter = 0.2))

titles <- c(crossing = "crossing lines", parallel = "parallel lines", circle_secant = "circle + secant",
            sine_line = "sine + line", tracks_curved = "3-D tracks (x, y)",
            helices_interleaved = "interleaved helices (x, z)")

out <- "man/figures/README-quality.png"
grDevices::png(out, width = 960, height = 560, type = "cairo", pointsize = 13)
par(mfrow = c(2, 3), mar = c(0.5, 0.5, 2.2, 0.5))
for (s in scenes) {
    res <- quorvel(s$points, ordered = s$ordered)
    got <- quorvel:::quality_score(res$labels, s$truth)
    palette <- grDevices::hcl.colors(max(res$n_curves, 1L), "Dark 3")
    first <- vapply(res$labels, function(l) if (length(l)) l[1] else NA_integer_, integer(1))
    col <- ifelse(is.na(first), "grey80", palette[first])
    col[lengths(res$labels) > 1L] <- "black"
    # the helices from the side, where their turns alternate; the tracks from above
    xy <- s$points[, if (s$kind == "helices_interleaved") c(1, 3) else 1:2]
    plot(xy, col = col, pch = 20, cex = ifelse(is.na(first), 0.5, 0.7), asp = 1,
         axes = FALSE, xlab = "", ylab = "")
    box(col = "grey70")
    title(sprintf("%s, %s: %d of %d found", titles[[s$kind]],
                  if (s$regime == "even") "evenly spaced" else "random positions",
                  round(got$recall * got$n_true), got$n_true), font.main = 1, cex.main = 1)
}
invisible(grDevices::dev.off())
cat(sprintf("%s: %.0f KB\n", out, file.size(out) / 1024))

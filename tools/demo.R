# Finds the curves of the sample clouds shipped with the package, prints their summaries and
# writes one PNG per cloud (curves and merge heights side by side).
# Usage: Rscript tools/demo.R OUTPUT_DIR      (what `make demo` runs)

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[1] else "demo-output"
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

suppressPackageStartupMessages(library(quorvel))

# Each sample with the number of curves it holds and the cut distance to fall back on when
# the default cut (the cover rule) does not separate them.
samples <- list(
    list(file = "crossing-lines.csv", curves = 2L, t = 4),
    list(file = "helices.csv", curves = 2L, t = 20))

png_device <- function(file, width, height) {
    type <- if (capabilities("cairo")) "cairo" else NULL
    if (is.null(type)) grDevices::png(file, width = width, height = height)
    else grDevices::png(file, width = width, height = height, type = type)
}

for (sample in samples) {
    path <- system.file("extdata", sample$file, package = "quorvel", mustWork = TRUE)
    cloud <- utils::read.csv(path)
    cat(sprintf("\n==== %s: %d points, %d-D ====\n", sample$file, nrow(cloud), ncol(cloud)))

    res <- quorvel(cloud)
    if (res$n_curves == sample$curves && !res$no_jump) {
        cat("Parameters: the defaults, with the cut chosen by the cover rule.\n\n")
    } else {
        cat(sprintf("The default cut gave %d %s%s; cutting again at an explicit t = %s.\n\n",
                    res$n_curves, if (res$n_curves == 1L) "curve" else "curves",
                    if (res$no_jump) " (no jump in the merge heights)" else "",
                    format(sample$t)))
        res <- update(res, t = sample$t)
    }
    print(summary(res))

    png_file <- file.path(out_dir, sub("\\.csv$", ".png", sample$file))
    png_device(png_file, width = 1400, height = 700)
    old <- graphics::par(mfrow = c(1, 2))
    plot(res, main = sprintf("%s: %d curves", sample$file, res$n_curves))
    plot(res, which = "heights")
    graphics::par(old)
    grDevices::dev.off()
    cat(sprintf("\nPlot written to %s\n", normalizePath(png_file)))
}

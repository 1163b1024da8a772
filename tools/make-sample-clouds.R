# Writes the sample clouds of inst/extdata: two crossing 2-D curves in background noise, and
# two interleaved 3-D helices. Fixed seed: running it again gives the same files.
# Run from the repository root: Rscript tools/make-sample-clouds.R

set.seed(20240611)

write_cloud <- function(points, file) {
    text <- apply(points, 2, function(v) sprintf("%.4f", v))
    lines <- c(paste(colnames(points), collapse = ","), apply(text, 1, paste, collapse = ","))
    writeLines(lines, file)
    cat(sprintf("wrote %s (%d points)\n", file, nrow(points)))
}

jitter_normal <- function(n, sd) stats::rnorm(n, sd = sd)

# A straight line and a gently bent arc that cross once at a wide angle, in sparse uniform
# noise. The scatter across the curves is well below the spacing along them, which is what
# lets the default parameters separate the two.
crossing_lines <- function() {
    u <- stats::runif(160, 0, 10)
    line <- cbind(x = u, y = 0.6 * u + 1)
    w <- stats::runif(160, 0, 10)
    arc <- cbind(x = w, y = 8 - 0.9 * w + 0.03 * (w - 5)^2)
    curves <- rbind(line, arc)
    curves <- curves + jitter_normal(length(curves), 0.02)
    noise <- cbind(x = stats::runif(30, 0, 10), y = stats::runif(30, 0, 9))
    points <- rbind(curves, noise)
    points[sample(nrow(points)), ]
}

helices <- function() {
    strand <- function(phase, count) {
        s <- sort(stats::runif(count, 0, 4 * pi))
        cbind(x = cos(s + phase), y = sin(s + phase), z = 0.25 * s)
    }
    points <- rbind(strand(0, 260), strand(pi, 260))
    points <- points + jitter_normal(length(points), 0.02)
    noise <- cbind(x = stats::runif(40, -1.2, 1.2), y = stats::runif(40, -1.2, 1.2),
                   z = stats::runif(40, 0, pi))
    points <- rbind(points, noise)
    points[sample(nrow(points)), ]
}

write_cloud(crossing_lines(), "inst/extdata/crossing-lines.csv")
write_cloud(helices(), "inst/extdata/helices.csv")

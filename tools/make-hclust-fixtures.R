# Writes the reference dendrograms of cpp/tests/data/hclust/ with R's own stats::hclust and
# stats::cutree. Run from the repository root: Rscript tools/make-hclust-fixtures.R
#
# Each file holds one distance matrix and, per linkage, R's merge heights and R's cutree
# labels for a set of k. Small cases come as random condensed matrices (runif, no ties); the
# larger ones as random 2-D points whose Euclidean distances the tests recompute exactly as
# stats::dist does (0 + dx^2 + dy^2, then sqrt), which keeps the files small.
#
#   n <n>
#   dist <n(n-1)/2 values>       or      points <x1> <y1> <x2> <y2> ...
#   height <method> <n-1 values>
#   cutree <method> <k> <n labels, 1-based as R gives them>

out_dir <- file.path("cpp", "tests", "data", "hclust")
dir.create(out_dir, recursive = TRUE, showWarnings = FALSE)

num <- function(x) sprintf("%.17g", x)

write_case <- function(name, n, d, values_line, ks, methods) {
    lines <- c(sprintf("n %d", n), values_line)
    for (method in methods) {
        h <- stats::hclust(d, method = method)
        lines <- c(lines, paste("height", method, paste(num(h$height), collapse = " ")))
        if (method != "median") {
            for (k in ks) {
                lines <- c(lines, paste("cutree", method, k,
                                        paste(stats::cutree(h, k = k), collapse = " ")))
            }
        }
    }
    writeLines(lines, file.path(out_dir, paste0(name, ".txt")))
}

no_ties <- function(v) length(unique(v)) == length(v)

methods <- c("single", "complete", "average", "median")

set.seed(20240611)
for (n in c(2L, 3L, 4L, 7L, 12L, 25L, 40L)) {
    repeat {
        v <- stats::runif(n * (n - 1) / 2)
        if (no_ties(v)) break
    }
    d <- structure(v, Size = n, Diag = FALSE, Upper = FALSE, class = "dist")
    write_case(sprintf("matrix_%03d", n), n, d,
               paste("dist", paste(num(v), collapse = " ")), seq_len(n), methods)
}

for (n in c(100L, 300L)) {
    repeat {
        p <- matrix(stats::runif(2 * n), ncol = 2)
        d <- stats::dist(p)
        if (no_ties(as.vector(d))) break
    }
    ks <- unique(c(1L, 2L, 3L, 5L, 10L, n %/% 4L, n %/% 2L, n - 1L, n))
    write_case(sprintf("points_%03d", n), n, d,
               paste("points", paste(num(as.vector(t(p))), collapse = " ")), ks, methods)
}

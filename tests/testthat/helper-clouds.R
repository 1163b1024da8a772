# Small synthetic clouds and a direct call of the native routine with explicit defaults.

# Two lines crossing at (5, 5), 101 points each with a slight wobble, and eight background
# points at least 1.7 away from both lines.
crossing_cloud <- function() {
    u <- seq(0, 10, by = 0.1)
    wobble <- 0.01 * sin(seq_along(u) * 2.3)
    rising <- cbind(u, u + wobble)
    falling <- cbind(u + 0.05, 10 - u - 0.05 - wobble)
    noise <- cbind(c(5, 5, 1, 9, 4, 6, 1.5, 8.5), c(1, 9, 5, 5, 1.5, 8.5, 6, 4))
    points <- rbind(rising, falling, noise)
    dimnames(points) <- list(NULL, c("x", "y"))
    list(points = points, rising = 1:101, falling = 102:202, noise = 203:210)
}

# The 2-D points with z = 0, as the native routine wants them.
as_native_matrix <- function(points) cbind(points, 0)

native <- function(M, r = 0.2, r_dnn = FALSE, k = 19L, n = 2L, a = 0.03, s = 0.03,
                   s_dnn = FALSE, t = 1, tauto = FALSE, dmax = 0, dmax_dnn = FALSE,
                   is_dmax = FALSE, linkage = "single", m = 5L, ordered = FALSE) {
    quorvel:::quorvel_rcpp(M, r, r_dnn, k, n, a, s, s_dnn, t, tauto, dmax, dmax_dnn, is_dmax,
                           linkage, m, ordered)
}

# dNN as the package defines it: the first quartile of the nearest-neighbour distances.
reference_dnn <- function(M) {
    d <- as.matrix(stats::dist(M))
    diag(d) <- Inf
    nearest <- sort(apply(d, 1, min))
    unname(nearest[floor(length(nearest) / 4) + 1])
}

# A line about 0.1 apart along it and 0.5 across: the cover rule thins it.
strip_cloud <- function() {
    with_seed(11, {
        s <- stats::runif(1000, 0, 100)
        cbind(x = s, y = 0.3 * s) + matrix(stats::rnorm(2000, sd = 0.5), ncol = 2)
    })
}

# `count` straight segments of 41 points, 0.5 apart, at random places and directions in a
# 200 x 200 square, among 200 uniform noise points: a scene of many curves.
segments_cloud <- function(count = 40, seed = 5) {
    with_seed(seed, {
        segs <- do.call(rbind, lapply(seq_len(count), function(i) {
            c0 <- stats::runif(2, 0, 200)
            a <- stats::runif(1, 0, pi)
            u <- seq(0, 20, by = 0.5)
            cbind(c0[1] + u * cos(a), c0[2] + u * sin(a)) + stats::rnorm(2 * length(u), sd = 0.05)
        }))
        x <- rbind(segs, matrix(stats::runif(400, 0, 200), ncol = 2))
        dimnames(x) <- list(NULL, c("x", "y"))
        x
    })
}

# Times whole quorvel() calls with default parameters on synthetic clouds and prints, per
# call, the time of the call, the CPU time and the peak memory of the R process that made
# it. Every call runs in a child R process of its own under /usr/bin/time -v, so that one
# call's memory does not hide another's.
# Usage: Rscript tools/bench-calls.R [linkage ...]   (`make bench` runs it with R_LIBS at the
# package, all linkages)

# Curves (lines, circle arcs and sine waves, 800 points each, jittered) and 20 % uniform
# noise in a square that grows with the cloud, so that the density stays the same.
synthetic_cloud <- function(n, seed = 1) {
    set.seed(seed)
    side <- sqrt(n) * 1.5
    curves <- max(1L, n %/% 1000L)
    on_curves <- round(0.8 * n / curves)
    pieces <- lapply(seq_len(curves), function(i) {
        s <- sort(stats::runif(on_curves))
        centre <- stats::runif(2, 0.25 * side, 0.75 * side)
        angle <- stats::runif(1, 0, pi)
        length <- 0.4 * side
        xy <- switch(i %% 3 + 1,
            cbind((s - 0.5) * length, 0),
            {
                radius <- 0.2 * side
                a <- s * length / radius
                cbind(radius * cos(a), radius * sin(a))
            },
            cbind((s - 0.5) * length, 0.05 * side * sin(s * 4 * pi)))
        rotation <- matrix(c(cos(angle), sin(angle), -sin(angle), cos(angle)), 2)
        sweep(xy %*% rotation, 2, centre, "+") + stats::rnorm(2 * on_curves, sd = 0.03)
    })
    noise <- matrix(stats::runif(2 * (n - curves * on_curves), 0, side), ncol = 2)
    cloud <- rbind(do.call(rbind, pieces), noise)
    cloud[sample.int(nrow(cloud)), ]
}

args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1 && args[[1]] == "--child") {
    suppressPackageStartupMessages(library(quorvel))
    cloud <- synthetic_cloud(as.integer(args[[2]]))
    seconds <- system.time(res <- quorvel(cloud, linkage = args[[3]]))[["elapsed"]]
    cat(sprintf("RESULT %.2f %d\n", seconds, length(res$cdist) + 1L))
    quit(save = "no")
}

if (!file.exists("/usr/bin/time")) stop("bench-calls.R: /usr/bin/time is missing (Debian package time)")
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
cases <- data.frame(
    points = c(5000L, 20000L, 50000L, 100000L, 5000L, 15000L, 5000L, 15000L),
    linkage = c("single", "single", "single", "single", "complete", "complete", "average", "average"))
# `Rscript tools/bench-calls.R single` times one linkage only
if (length(args) >= 1) cases <- cases[cases$linkage %in% args, , drop = FALSE]

rows <- lapply(seq_len(nrow(cases)), function(i) {
    out <- suppressWarnings(system2("/usr/bin/time",
        c("-v", file.path(R.home("bin"), "Rscript"), script, "--child", cases$points[i], cases$linkage[i]),
        stdout = TRUE, stderr = TRUE))
    result <- grep("^RESULT ", out, value = TRUE)
    if (length(result) != 1) {
        writeLines(out)
        stop("bench-calls.R: the call with ", cases$points[i], " points failed")
    }
    fields <- strsplit(result, " ", fixed = TRUE)[[1]]
    peak_kb <- as.numeric(sub(".*: *", "", grep("Maximum resident set size", out, value = TRUE)))
    # CPU seconds of the whole child process, all threads: other jobs on a shared machine
    # stretch the elapsed time far more than this
    cpu <- sum(as.numeric(sub(".*: *", "", grep("^\\s*(User|System) time \\(seconds\\)", out, value = TRUE))))
    row <- data.frame(points = cases$points[i], linkage = cases$linkage[i],
                      triplets = as.integer(fields[3]),
                      seconds = as.numeric(fields[2]), cpu_seconds = round(cpu, 2),
                      peak_MB = round(peak_kb / 1024))
    print(row, row.names = FALSE)
    row
})
cat(sprintf("\nWhole quorvel() calls, default parameters (%d cores, OMP_NUM_THREADS %s, kernel %s)\n",
            parallel::detectCores(), Sys.getenv("OMP_NUM_THREADS", "unset"), quorvel:::simd_kernel()))
print(do.call(rbind, rows), row.names = FALSE)

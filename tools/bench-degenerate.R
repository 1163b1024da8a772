# Times whole quorvel() calls on degenerate clouds (identical points, an exact line, a circle
# of evenly spaced points, a Gaussian blob, many duplicate rows), where ties and one huge
# cluster used to make stages quadratic. Every call runs in a child R process of its own,
# stopped after a time limit.
# Usage: R_LIBS=.rlib Rscript tools/bench-degenerate.R [cloud[:points] ...] [--limit=SECONDS]
#   e.g. `identical:60000 line:50000`; without clouds, every cloud at its default sizes.

degenerate_cloud <- function(name, n, seed = 1) {
    set.seed(seed)
    i <- seq_len(n)
    switch(name,
        identical = matrix(1, n, 2),
        line = cbind(i / n, 0.5 * i / n),
        grid_line = matrix(seq_len(2 * n), ncol = 2),  # matrix(1:2e6, ncol = 2) at n = 1e6
        circle = cbind(cos(2 * pi * i / n), sin(2 * pi * i / n)),
        blob3d = matrix(stats::rnorm(3 * n), ncol = 3),
        uniform3d = matrix(stats::runif(3 * n), ncol = 3),
        # 20 % of the rows repeat another row of a cloud of curves in noise
        duplicates = {
            base <- cbind(stats::runif(round(0.8 * n)), stats::runif(round(0.8 * n)))
            base[1:round(0.4 * n), 2] <- base[1:round(0.4 * n), 1]
            rbind(base, base[sample.int(nrow(base), n - nrow(base), replace = TRUE), ])
        },
        stop("unknown cloud: ", name))
}

default_sizes <- list(identical = c(15000, 60000, 1e6), line = c(25000, 50000, 1e5),
                      grid_line = 1e6, circle = c(25000, 50000), blob3d = c(25000, 50000),
                      duplicates = 50000)

args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1 && args[[1]] == "--child") {
    suppressPackageStartupMessages(library(quorvel))
    cloud <- degenerate_cloud(args[[2]], as.numeric(args[[3]]))
    threads <- as.integer(args[[4]])
    seconds <- system.time(res <- quorvel(cloud, threads = threads))[["elapsed"]]
    cat(sprintf("RESULT %.2f %d %d\n", seconds, res$n_curves, length(res$noise)))
    quit(save = "no")
}

limit <- 600
threads <- 4L
cases <- list()
for (a in args) {
    if (startsWith(a, "--limit=")) limit <- as.numeric(sub("--limit=", "", a, fixed = TRUE))
    else if (startsWith(a, "--threads=")) threads <- as.integer(sub("--threads=", "", a, fixed = TRUE))
    else {
        parts <- strsplit(a, ":", fixed = TRUE)[[1]]
        sizes <- if (length(parts) > 1) as.numeric(parts[2]) else default_sizes[[parts[1]]]
        cases[[length(cases) + 1]] <- data.frame(cloud = parts[1], points = sizes)
    }
}
if (!length(cases))
    cases <- lapply(names(default_sizes), function(n) data.frame(cloud = n, points = default_sizes[[n]]))
cases <- do.call(rbind, cases)

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
rows <- lapply(seq_len(nrow(cases)), function(i) {
    out <- suppressWarnings(system2("timeout",
        c(limit, file.path(R.home("bin"), "Rscript"), script, "--child", cases$cloud[i],
          format(cases$points[i], scientific = FALSE), threads),
        stdout = TRUE, stderr = TRUE))
    result <- grep("^RESULT ", out, value = TRUE)
    fields <- if (length(result) == 1) as.numeric(strsplit(result, " ")[[1]][-1]) else c(NA, NA, NA)
    timed_out <- identical(attr(out, "status"), 124L)
    if (length(result) != 1 && !timed_out) writeLines(utils::tail(out, 3))
    row <- data.frame(cloud = cases$cloud[i], points = format(cases$points[i], scientific = FALSE),
                      seconds = if (timed_out) sprintf("> %g", limit)
                                else if (is.na(fields[1])) "failed" else format(fields[1]),
                      curves = fields[2], noise = fields[3])
    print(row, row.names = FALSE)
    row
})
cat(sprintf("\nWhole quorvel() calls on degenerate clouds, %d threads (%d cores)\n", threads,
            parallel::detectCores()))
print(do.call(rbind, rows), row.names = FALSE)

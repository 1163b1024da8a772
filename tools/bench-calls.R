# Times whole quorvel() calls with default parameters and shows how each stage grows with the
# cloud. Every call runs in a child R process of its own under /usr/bin/time -v (CPU time and
# peak memory of that process), once on all cores and once on two; the stages are timed by the
# package's stage clock. dbscan::dbscan and dbscan::hdbscan run on the same clouds where they
# fit in memory (hdbscan keeps all pairwise distances).
#
# Usage: Rscript tools/bench-calls.R [--large] [--sizes=10000,50000] [--kinds=tracks,curves,vertices]
#          [--threads=all,2] [--rounds=1] [--peers=TRUE] [--linkages]
# `make bench` runs it with 10,000 and 50,000 points; `make bench LARGE=1` adds 200,000 and
# 1,000,000. --linkages also times complete and average linkage on small clouds.

# Tracks from a vertex in 3-D, as in a detector event: tracks of 100 spacings leave one vertex
# in random directions, one track per 100 points on them, points at random places along each,
# jitter 0.2 spacings, and 20 % uniform noise in the box around them.
tracks_cloud <- function(n, seed = 1) {
    set.seed(seed)
    on_curves <- round(0.8 * n)
    tracks <- max(1L, round(on_curves / 100))
    dirs <- matrix(stats::rnorm(3 * tracks), ncol = 3)
    dirs <- dirs / sqrt(rowSums(dirs^2))
    count <- diff(round(seq(0, on_curves, length.out = tracks + 1)))
    along <- stats::runif(on_curves, 0, 100)
    on <- dirs[rep(seq_len(tracks), count), , drop = FALSE] * along
    on <- on + stats::rnorm(length(on), sd = 0.2)
    lo <- apply(on, 2, min) - 5
    hi <- apply(on, 2, max) + 5
    noise <- sweep(sweep(matrix(stats::runif(3 * (n - nrow(on))), ncol = 3), 2, hi - lo, "*"), 2, lo, "+")
    cloud <- rbind(on, noise)
    order <- sample.int(nrow(cloud))
    # the track of each point, 0 for noise
    structure(cloud[order, ], truth = c(rep(seq_len(tracks), count), integer(nrow(noise)))[order])
}

# Tracks leaving many vertices in 3-D (events side by side): 8 tracks of 60 spacings from each vertex (20 degrees apart
# at least, as in the quality scenes), the vertices on a grid 150 spacings apart, points at
# random places along the tracks, jitter 0.2, 20 % uniform noise in the box.
vertices_cloud <- function(n, seed = 1) {
    set.seed(seed)
    on_curves <- round(0.8 * n)
    per_vertex <- 8 * 60
    vertices <- max(1L, round(on_curves / per_vertex))
    side <- ceiling(vertices^(1 / 3))
    grid <- as.matrix(expand.grid(0:(side - 1), 0:(side - 1), 0:(side - 1)))[seq_len(vertices), , drop = FALSE]
    per_track <- diff(round(seq(0, on_curves, length.out = 8 * vertices + 1)))
    pieces <- vector("list", vertices)
    for (v in seq_len(vertices)) {
        tracks <- quorvel:::track_curves(quorvel:::spread_directions(8, 20), 60)
        pieces[[v]] <- do.call(rbind, lapply(seq_along(tracks), function(i) {
            count <- per_track[(v - 1) * 8 + i]
            s <- sort(stats::runif(count, 0, quorvel:::curve_length(tracks[[i]])))
            quorvel:::along_curve(tracks[[i]], s)
        }))
        pieces[[v]] <- sweep(pieces[[v]], 2, 150 * grid[v, ], "+")
    }
    on <- do.call(rbind, pieces)
    on <- on + stats::rnorm(length(on), sd = 0.2)
    lo <- apply(on, 2, min) - 5
    hi <- apply(on, 2, max) + 5
    noise <- sweep(sweep(matrix(stats::runif(3 * (n - nrow(on))), ncol = 3), 2, hi - lo, "*"), 2, lo, "+")
    cloud <- rbind(on, noise)
    cloud[sample.int(nrow(cloud)), ]
}

# Crossing curves in 2-D: lines, circle arcs and sine waves, 800 points each at random places
# along them, jittered, crossing one another, and 20 % uniform noise in a square that grows with
# the cloud, so that the density stays the same.
curves_cloud <- function(n, seed = 1) {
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
    order <- sample.int(nrow(cloud))
    # the curve of each point, 0 for noise
    structure(cloud[order, ], truth = c(rep(seq_len(curves), each = on_curves),
                                        integer(nrow(noise)))[order])
}

make_cloud <- function(kind, n) switch(kind, tracks = tracks_cloud(n), curves = curves_cloud(n),
                                      vertices = vertices_cloud(n),
                                      stop("unknown cloud kind ", kind))

# Stage times of one call: the package's stage clock where it has one; otherwise (an older
# build) the boundaries between the stages its progress reports name.
timed_call <- function(cloud, threads, linkage) {
    ns <- asNamespace("quorvel")
    if (exists("stage_times", ns)) {
        ns$stage_times(TRUE)
        seconds <- system.time(res <- quorvel::quorvel(cloud, threads = threads, linkage = linkage,
                                                       progress = FALSE))[["elapsed"]]
        stages <- ns$stage_times(FALSE)
    } else {
        marks <- list()
        unlockBinding("with_stage_progress", ns)
        assign("with_stage_progress", function(expr, progress) {
            old <- ns$set_progress_listener(function(done, total, stage)
                marks[[length(marks) + 1]] <<- list(stage = stage, at = proc.time()[["elapsed"]]))
            on.exit(ns$set_progress_listener(old))
            expr
        }, envir = ns)
        start <- proc.time()[["elapsed"]]
        seconds <- system.time(res <- quorvel::quorvel(cloud, threads = threads, linkage = linkage,
                                                       progress = TRUE))[["elapsed"]]
        at <- c(start, vapply(marks, `[[`, 0, "at"))
        names <- c(vapply(marks, `[[`, "", "stage"))
        stages <- data.frame(stage = c("start", names[-length(names)]), seconds = diff(at))
        stages <- stages[stages$stage != "start" | stages$seconds > 0.005, ]
    }
    list(seconds = seconds, stages = stages, res = res)
}

args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1 && args[[1]] == "--child") {
    suppressPackageStartupMessages(library(quorvel))
    what <- args[[2]]
    cloud <- make_cloud(args[[3]], as.integer(args[[4]]))
    threads <- if (args[[5]] == "all") NULL else as.integer(args[[5]])
    if (what == "quorvel") {
        out <- timed_call(cloud, threads, args[[6]])
        cat(sprintf("RESULT %.3f %d %d\n", out$seconds, length(out$res$cdist) + 1L, out$res$n_curves))
        for (i in seq_len(nrow(out$stages)))
            cat(sprintf("STAGE %s\t%.3f\n", out$stages$stage[i], out$stages$seconds[i]))
        # the front end's checks and the R objects it builds, outside the native stages
        cat(sprintf("STAGE rest of the call\t%.3f\n", max(0, out$seconds - sum(out$stages$seconds))))
    } else {
        # the spacing the default works at: eps 3 dNN, minPts 5 (a speed reference only)
        dnn <- sqrt(stats::quantile(dbscan::kNNdist(cloud, 1)^2, 0.25, names = FALSE))
        seconds <- system.time(
            if (what == "dbscan") dbscan::dbscan(cloud, eps = 3 * dnn, minPts = 5)
            else dbscan::hdbscan(cloud, minPts = 5))[["elapsed"]]
        cat(sprintf("RESULT %.3f NA NA\n", seconds))
    }
    quit(save = "no")
}

option <- function(name, default) {
    hit <- grep(paste0("^--", name, "="), args, value = TRUE)
    if (length(hit)) strsplit(sub("^[^=]*=", "", hit[1]), ",")[[1]] else default
}
large <- "--large" %in% args || nzchar(Sys.getenv("LARGE"))
sizes <- as.integer(option("sizes", if (large) c(10000, 50000, 200000, 1000000) else c(10000, 50000)))
kinds <- option("kinds", c("tracks", "curves"))
thread_counts <- option("threads", c("all", "2"))
rounds <- as.integer(option("rounds", "1"))
peers <- as.logical(option("peers", "TRUE"))

if (!file.exists("/usr/bin/time")) stop("bench-calls.R: /usr/bin/time is missing (Debian package time)")
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
room_mb <- {
    info <- readLines("/proc/meminfo")
    as.numeric(sub("\\D*(\\d+).*", "\\1", grep("^MemAvailable", info, value = TRUE))) / 1024
}

run_child <- function(what, kind, n, threads, linkage = "single") {
    out <- suppressWarnings(system2("/usr/bin/time",
        c("-v", file.path(R.home("bin"), "Rscript"), script, "--child", what, kind, n, threads, linkage),
        stdout = TRUE, stderr = TRUE))
    result <- grep("^RESULT ", out, value = TRUE)
    if (length(result) != 1) {
        writeLines(out)
        stop("bench-calls.R: the ", what, " call on ", n, " points (", kind, ") failed")
    }
    fields <- strsplit(result, " ", fixed = TRUE)[[1]]
    peak_kb <- as.numeric(sub(".*: *", "", grep("Maximum resident set size", out, value = TRUE)))
    # CPU seconds of the whole child process, all threads: other jobs on a shared machine
    # stretch the elapsed time far more than this
    cpu <- sum(as.numeric(sub(".*: *", "", grep("^\\s*(User|System) time \\(seconds\\)", out, value = TRUE))))
    stage_lines <- sub("^STAGE ", "", grep("^STAGE ", out, value = TRUE))
    stages <- if (length(stage_lines)) {
        parts <- strsplit(stage_lines, "\t", fixed = TRUE)
        stats::setNames(as.numeric(vapply(parts, `[`, "", 2)), vapply(parts, `[`, "", 1))
    } else numeric(0)
    list(row = data.frame(kind = kind, points = n, threads = threads, what = what,
                          triplets = suppressWarnings(as.integer(fields[3])),  # NA for peers
                          curves = suppressWarnings(as.integer(fields[4])),
                          seconds = as.numeric(fields[2]), cpu_seconds = round(cpu, 1),
                          peak_MB = round(peak_kb / 1024)),
         stages = stages)
}

# the median of the rounds, stage by stage
median_run <- function(runs) {
    row <- runs[[1]]$row
    row$seconds <- stats::median(vapply(runs, function(r) r$row$seconds, 0))
    row$cpu_seconds <- stats::median(vapply(runs, function(r) r$row$cpu_seconds, 0))
    row$peak_MB <- max(vapply(runs, function(r) r$row$peak_MB, 0))
    names <- unique(unlist(lapply(runs, function(r) names(r$stages))))
    stages <- vapply(names, function(s) stats::median(vapply(runs, function(r) {
        v <- r$stages[s]
        if (is.na(v)) 0 else v
    }, 0)), 0)
    list(row = row, stages = stages)
}

options(width = 200)
results <- list()
for (kind in kinds) for (n in sizes) for (threads in thread_counts) {
    runs <- lapply(seq_len(rounds), function(i) run_child("quorvel", kind, n, threads))
    r <- median_run(runs)
    print(r$row, row.names = FALSE)
    results[[length(results) + 1]] <- r
}

peer_rows <- list()
if (peers) for (kind in kinds) for (n in sizes) {
    peer_rows[[length(peer_rows) + 1]] <- run_child("dbscan", kind, n, "all")$row
    # hdbscan holds the N(N - 1)/2 distances and about as much again while it works
    if (n * (n - 1) / 2 * 8 * 2.5 / 2^20 < 0.5 * room_mb)
        peer_rows[[length(peer_rows) + 1]] <- run_child("hdbscan", kind, n, "all")$row
}

cat(sprintf("\nWhole quorvel() calls, default parameters (%d cores, kernel %s, %d round%s, median)\n",
            parallel::detectCores(), quorvel:::simd_kernel(), rounds, if (rounds == 1) "" else "s"))
rows <- do.call(rbind, lapply(results, `[[`, "row"))
print(rows[, setdiff(names(rows), "what")], row.names = FALSE)

# One table per kind and thread count: seconds per stage at each size, and the growth exponent
# b (time ~ N^b) between each size and the one before it.
for (kind in kinds) for (threads in thread_counts) {
    pick <- which(rows$kind == kind & rows$threads == threads)
    if (!length(pick)) next
    stage_names <- unique(unlist(lapply(results[pick], function(r) names(r$stages))))
    table <- data.frame(stage = c(stage_names, "whole call"))
    prev <- NULL
    for (j in seq_along(pick)) {
        r <- results[[pick[j]]]
        v <- c(vapply(stage_names, function(s) if (is.na(r$stages[s])) 0 else r$stages[[s]], 0),
               r$row$seconds)
        if (j > 1) {
            ratio <- r$row$points / results[[pick[j - 1]]]$row$points
            b <- ifelse(prev >= 0.05 & v >= 0.05, log(v / prev) / log(ratio), NA)
            table[[paste0("b to ", format(r$row$points, big.mark = ","))]] <- round(b, 2)
        }
        table[[format(r$row$points, big.mark = ",")]] <- round(v, 2)
        prev <- v
    }
    cat(sprintf("\nStages, %s, %s threads: seconds at each size; b: growth exponent from the size before\n",
                kind, threads))
    print(table, row.names = FALSE)
}

if (length(peer_rows)) {
    cat("\nPeers on the same clouds (dbscan eps 3 dNN, minPts 5; hdbscan minPts 5; all cores)\n")
    print(do.call(rbind, peer_rows)[, c("kind", "points", "what", "seconds", "cpu_seconds", "peak_MB")],
          row.names = FALSE)
}

if ("--linkages" %in% args) {
    cat("\nComplete and average linkage (2-D curves, all cores)\n")
    link <- do.call(rbind, lapply(c(5000L, 15000L), function(n) do.call(rbind, lapply(
        c("complete", "average"), function(l) run_child("quorvel", "curves", n, "all", l)$row))))
    link$linkage <- rep(c("complete", "average"), 2)
    print(link, row.names = FALSE)
}

# quorvel_tiles() on a large cloud: the time on a local multisession plan, the peak memory of
# each worker, and, where one call on the whole cloud is also run (--compare), the share of
# points that get the same curves both ways.
# Usage: R_LIBS=.rlib Rscript tools/bench-tiles.R [--points=5000000] [--kind=curves]
#          [--workers=8] [--tile=] [--overlap=] [--compare]
suppressPackageStartupMessages(library(quorvel))
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
    hit <- grep(paste0("^--", name, "="), args, value = TRUE)
    if (length(hit)) sub("^[^=]*=", "", hit[1]) else default
}
points <- as.numeric(option("points", "5000000"))
kind <- option("kind", "curves")
workers <- as.integer(option("workers", "8"))
tile <- option("tile", "")
overlap <- option("overlap", "")

# the clouds of the whole-call benchmark
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
bench <- readLines(file.path(here, "bench-calls.R"))
eval(parse(text = bench[seq_len(grep("^args <- commandArgs", bench)[1] - 1L)]))
made <- system.time(x <- make_cloud(kind, points))[["elapsed"]]
cat(sprintf("%s cloud of %s points made in %.1f s\n", kind, format(points, big.mark = ","), made))

future::plan(future::multisession, workers = workers)
start <- proc.time()[["elapsed"]]
res <- quorvel_tiles(x, tile = if (nzchar(tile)) as.numeric(tile) else NULL,
                     overlap = if (nzchar(overlap)) as.numeric(overlap) else NULL, progress = FALSE)
seconds <- proc.time()[["elapsed"]] - start
print(res)
tiles <- summary(res)
per_worker <- stats::aggregate(cbind(peak_MB, seconds, points) ~ worker, data = tiles,
                               FUN = function(v) c(max = max(v), sum = sum(v)))
cat(sprintf("\n%d tiles on %d workers: %.1f s in all (the tiles' calls %.1f s of worker time)\n",
            nrow(tiles), workers, seconds, sum(tiles$seconds)))
cat(sprintf("peak memory per worker: %s MB (largest %.0f MB); largest tile %s points\n",
            paste(round(per_worker$peak_MB[, "max"]), collapse = ", "),
            max(per_worker$peak_MB[, "max"]), format(max(tiles$points), big.mark = ",")))
cat(sprintf("peak memory of this session: %.0f MB\n",
            as.numeric(gsub("[^0-9]", "", grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE))) / 1024))
future::plan(future::sequential)

# recall@0.8, mean best Jaccard and noise F1 as quality_score() gives them, from the pairs of
# curves that share points, so that millions of points and curves fit in memory
sparse_score <- function(labels, truth) {
    found <- data.frame(p = rep.int(seq_along(labels), lengths(labels)),
                        f = unlist(labels, use.names = FALSE))
    true <- data.frame(p = which(truth > 0), t = truth[truth > 0])
    both <- merge(true, found)
    shared <- stats::aggregate(p ~ t + f, data = both, FUN = length)
    shared$jaccard <- shared$p / (tabulate(true$t)[shared$t] + tabulate(found$f)[shared$f] - shared$p)
    best <- numeric(max(true$t))
    top <- tapply(shared$jaccard, shared$t, max)
    best[as.integer(names(top))] <- top
    best <- best[sort(unique(true$t))]
    noise_true <- truth == 0
    noise_found <- lengths(labels) == 0L
    list(recall = mean(best >= 0.8), mean_jaccard = mean(best),
         noise_f1 = 2 * sum(noise_true & noise_found) / (sum(noise_true) + sum(noise_found)))
}
truth <- attr(x, "truth")
if (!is.null(truth)) {
    score <- sparse_score(res$labels, truth)
    cat(sprintf("tiles against the truth: recall@0.8 %.3f, mean best Jaccard %.3f, noise F1 %.3f\n",
                score$recall, score$mean_jaccard, score$noise_f1))
}
if ("--compare" %in% args) {
    whole <- system.time(one <- quorvel(x, progress = FALSE))[["elapsed"]]
    cat(sprintf("one call on the whole cloud: %.1f s, %d curves (tiles: %d)\n", whole,
                one$n_curves, res$n_curves))
    cat(sprintf("points with the same curves both ways: %.4f\n",
                quorvel:::same_curves_share(res$labels, one$labels)))
    if (!is.null(truth)) {
        score <- sparse_score(one$labels, truth)
        cat(sprintf("one call against the truth: recall@0.8 %.3f, mean best Jaccard %.3f, noise F1 %.3f\n",
                    score$recall, score$mean_jaccard, score$noise_f1))
    }
}

# The default alone over many seeded scene sets: recall@0.8 per set and per kind, and the mean
# of the set means. A quick check (seconds per set) that a change to the default helps beyond
# the two sets `make quality` scores, and on sets never used to choose it.
# Run from the repository root with the package installed:
#   R_LIBS=.rlib Rscript tools/quality-sets.R 11:20 [name=value ...]
# Extra arguments are passed to quorvel(), e.g. k=19 to see another neighbour count.
# With --hard, the sets of the hard kinds (quality_hard_set(); tuning 61, validation 62):
#   R_LIBS=.rlib Rscript tools/quality-sets.R 61:62 --hard [name=value ...]
suppressPackageStartupMessages(library(quorvel))

args <- commandArgs(trailingOnly = TRUE)
hard <- "--hard" %in% args
args <- args[args != "--hard"]
seeds <- if (length(args)) eval(parse(text = args[1])) else if (hard) 61:62 else 11:20
if (hard) {
    script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
    source(file.path(if (length(script)) dirname(script[1]) else "tools", "quality-peers.R"))
}
scene_set <- if (hard) hard_set else quorvel:::quality_scene_set
kinds <- if (hard) quorvel:::quality_hard_kinds else quorvel:::quality_kinds
extra <- lapply(args[-1], function(a) {
    kv <- strsplit(a, "=", fixed = TRUE)[[1]]
    stats::setNames(list(eval(parse(text = kv[2]))), kv[1])
})
extra <- do.call(c, extra)

rows <- do.call(rbind, lapply(seeds, function(seed) {
    do.call(rbind, lapply(scene_set(seed), function(scene) {
        res <- do.call(quorvel, c(list(scene$points, ordered = scene$ordered), extra))
        s <- quorvel:::quality_score(res$labels, scene$truth)
        data.frame(set = seed, kind = scene$kind, scene = scene$name, recall = s$recall,
                   jaccard = s$mean_jaccard, noise_f1 = s$noise_f1, stringsAsFactors = FALSE)
    }))
}))

per_kind <- with(rows, tapply(recall, list(kind, set), mean))[kinds, , drop = FALSE]
print(round(cbind(per_kind, mean = rowMeans(per_kind)), 2))
means <- vapply(split(rows, rows$set), function(d) c(recall = mean(d$recall), jaccard = mean(d$jaccard),
                                                     noise_f1 = mean(d$noise_f1)), numeric(3))
cat("\nper set:\n")
print(round(means, 3))
cat(sprintf("\nmean of the set means: recall@0.8 %.3f, mean best Jaccard %.3f, noise F1 %.3f\n",
            mean(means["recall", ]), mean(means["jaccard", ]), mean(means["noise_f1", ])))

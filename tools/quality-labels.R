# The default's labels on seeded scene sets, kept in a file and compared with an earlier file:
# a change that should not alter what the default finds (a move, a refactoring) shows here that
# it does not. Run from the repository root with the package installed:
#   R_LIBS=.rlib Rscript tools/quality-labels.R save before.rds [sets] [dense sets]
#   R_LIBS=.rlib Rscript tools/quality-labels.R compare before.rds
# sets: an R expression of seeds (default 11:20), dense sets likewise (default 13).
suppressPackageStartupMessages(library(quorvel))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 2 || !args[1] %in% c("save", "compare"))
    stop("usage: quality-labels.R save|compare FILE [sets] [dense sets]")
mode <- args[1]
file <- args[2]

labels_of <- function(scenes) {
    stats::setNames(lapply(scenes, function(s) quorvel(s$points, ordered = s$ordered)$labels),
                    vapply(scenes, function(s) sprintf("%d %s", s$seed, s$name), ""))
}

run_sets <- function(sets, dense) {
    c(unlist(lapply(sets, function(seed) labels_of(quorvel:::quality_scene_set(seed))),
             recursive = FALSE),
      unlist(lapply(dense, function(seed) labels_of(quorvel:::quality_dense_set(seed))),
             recursive = FALSE))
}

if (mode == "save") {
    sets <- if (length(args) >= 3) eval(parse(text = args[3])) else 11:20
    dense <- if (length(args) >= 4) eval(parse(text = args[4])) else 13L
    saved <- list(sets = sets, dense = dense, labels = run_sets(sets, dense))
    saveRDS(saved, file)
    cat(sprintf("saved the labels of %d scenes to %s\n", length(saved$labels), file))
} else {
    saved <- readRDS(file)
    now <- run_sets(saved$sets, saved$dense)
    same <- mapply(identical, saved$labels, now[names(saved$labels)])
    cat(sprintf("%d of %d scenes have identical labels\n", sum(same), length(same)))
    if (!all(same)) {
        cat("changed:\n")
        cat(paste0("  ", names(same)[!same], "\n"), sep = "")
        quit(status = 1)
    }
}

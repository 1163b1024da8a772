# The hard kinds of synthetic scenes (R/quality.R, quality_hard_set(): curves that cross
# themselves, tracks seen only on detector layers, tight bends, strong or anisotropic jitter,
# density changing along a curve, gaps near the split, branches, short curves, curves sampled
# more sparsely along than apart, networks of strokes) in a tuning and a validation set: the
# default, the jump cut, and DBSCAN and HDBSCAN at their best grid settings for each scene
# (chosen against the truth by recall@0.8, as tools/quality.R does: an upper bound for them).
# Recall@0.8 and mean best Jaccard per kind; tables on screen and in outdir/quality-hard.md.
# Run from the repository root with the package installed:
#   R_LIBS=.rlib Rscript tools/quality-hard.R [outdir] [name=value ...]
# name=value: passed to the default's quorvel() call. The peers' results do not depend on the
# default and are kept in outdir/hard-cache/, one file per scene keyed by its points and truth.
# The default alone, quickly: R_LIBS=.rlib Rscript tools/quality-sets.R 61:62 --hard
suppressPackageStartupMessages(library(quorvel))

args <- commandArgs(trailingOnly = TRUE)
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
tools_dir <- if (length(script)) dirname(script[1]) else "tools"
source(file.path(tools_dir, "quality-peers.R"))
extra_args <- args[grepl("=", args, fixed = TRUE)]
positional <- args[!grepl("=", args, fixed = TRUE)]
out_dir <- if (length(positional)) positional[1] else "quality-output"
extra <- quorvel_arguments(extra_args)
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

sets <- list(tuning = 61L, validation = 62L)
score <- quorvel:::quality_score
methods <- c("default", "jump", "DBSCAN", "HDBSCAN")
cache_dir <- file.path(out_dir, "hard-cache")
cache_version <- "peers 1: dbscan 2^(-0.5..4) x 3,4,5,8,12; hdbscan 3..30; by recall"

# A scene's cache key: the checksum of its points and truth.
scene_key <- function(scene) {
    file <- tempfile(fileext = ".rds")
    on.exit(unlink(file))
    saveRDS(list(scene$points, scene$truth), file, compress = FALSE)
    unname(tools::md5sum(file))
}

peers_of <- function(scene) {
    file <- file.path(cache_dir, sprintf("%s.rds", scene_key(scene)))
    if (file.exists(file)) {
        kept <- tryCatch(readRDS(file), error = function(e) NULL)
        if (!is.null(kept) && identical(kept$version, cache_version)) return(kept$peers)
    }
    peers <- list(DBSCAN = best_of(dbscan_runs(scene$points, scene$truth)),
                  HDBSCAN = best_of(hdbscan_runs(scene$points, scene$truth)))
    for (p in names(peers)) peers[[p]]$score$best <- NULL
    dir.create(cache_dir, showWarnings = FALSE, recursive = TRUE)
    saveRDS(list(version = cache_version, peers = peers), file)
    peers
}

run_scene <- function(scene) {
    x <- scene$points
    o <- scene$ordered
    default <- timed(do.call(quorvel, c(list(x, ordered = o, progress = FALSE), extra)))
    jump <- quorvel(x, t = "jump", ordered = o, progress = FALSE)
    peers <- peers_of(scene)
    scores <- list(default = score(default$value$labels, scene$truth),
                   jump = score(jump$labels, scene$truth),
                   DBSCAN = peers$DBSCAN$score, HDBSCAN = peers$HDBSCAN$score)
    data.frame(scene = scene$name, kind = scene$kind, regime = scene$regime, detail = scene$detail,
               points = nrow(x), curves = scene$n_curves, noise = scene$noise, jitter = scene$jitter,
               method = factor(methods, methods),
               recall = vapply(scores, `[[`, numeric(1), "recall"),
               jaccard = vapply(scores, `[[`, numeric(1), "mean_jaccard"),
               noise_f1 = vapply(scores, `[[`, numeric(1), "noise_f1"),
               found = vapply(scores, `[[`, integer(1), "n_found"),
               setting = c("-", "-", peers$DBSCAN$setting, peers$HDBSCAN$setting),
               seconds = c(default$seconds, NA, NA, NA),
               stringsAsFactors = FALSE, row.names = NULL)
}

started <- proc.time()[["elapsed"]]
results <- do.call(rbind, lapply(names(sets), function(set) {
    rows <- do.call(rbind, lapply(hard_set(sets[[set]]), run_scene))
    cbind(set = set, rows, stringsAsFactors = FALSE)
}))
results$set <- factor(results$set, names(sets))
results$kind <- factor(results$kind, quorvel:::quality_hard_kinds)
elapsed <- proc.time()[["elapsed"]] - started

# One row per kind, each cell "tuning / validation" of the mean of `value`.
pair <- function(data, value) {
    cells <- stats::aggregate(data[[value]], by = list(kind = data$kind, set = data$set, method = data$method),
                              FUN = mean)
    kinds <- levels(droplevels(data$kind))
    out <- data.frame(kind = kinds, stringsAsFactors = FALSE)
    for (m in methods) {
        out[[m]] <- vapply(kinds, function(k) {
            paste(vapply(names(sets), function(s) f2(cells$x[cells$kind == k & cells$set == s & cells$method == m]),
                         character(1)), collapse = " / ")
        }, character(1))
    }
    out
}
with_all <- function(value) {
    rbind(pair(results, value), pair(transform(results, kind = factor("**all scenes**")), value))
}

# The issue's goal for the default: recall@0.8 >= 0.9 per kind (detector layers >= 0.7).
goal_rows <- do.call(rbind, lapply(names(sets), function(set) {
    d <- results[results$set == set & results$method == "default", ]
    per_kind <- tapply(d$recall, droplevels(d$kind), mean)
    need <- ifelse(grepl("^layers", names(per_kind)), 0.7, 0.9)
    short <- names(per_kind)[per_kind < need]
    data.frame(set = set, `kinds at their goal` = sprintf("%d of %d", sum(per_kind >= need), length(per_kind)),
               `below` = if (length(short)) paste(sprintf("%s %.2f", short, per_kind[short]), collapse = ", ") else "-",
               check.names = FALSE, stringsAsFactors = FALSE)
}))

per_scene <- results[results$method == "default", c("set", "scene", "detail", "points", "curves")]
for (m in methods) {
    r <- results[results$method == m, ]
    per_scene[[m]] <- sprintf("%s (%s)", f2(r$recall), f2(r$jaccard))
}
peer_settings <- results[results$method %in% c("DBSCAN", "HDBSCAN"), c("set", "scene", "method", "setting")]

version <- as.character(utils::packageVersion("quorvel"))
lines <- c(
    "# Curve quality on the hard kinds",
    "",
    sprintf("quorvel %s; sets %s (tuning / validation), %d scenes; default = `quorvel(x%s)`; jump = `t = \"jump\"`.",
            version, paste(unlist(sets), collapse = " / "), length(unique(paste(results$set, results$scene))),
            if (length(extra_args)) paste0(", ", paste(extra_args, collapse = ", ")) else ""),
    "DBSCAN and HDBSCAN: the best grid setting per scene, chosen against the truth by recall@0.8 (an upper bound).",
    sprintf("%.0f s in all (default calls: %.1f s).", elapsed, sum(results$seconds, na.rm = TRUE)),
    "",
    "## Goal of the default: recall@0.8 >= 0.9 per kind (detector layers >= 0.7)", "",
    markdown_table(goal_rows), "",
    "## Recall@0.8 per kind, tuning / validation", "",
    markdown_table(with_all("recall")), "",
    "## Mean best Jaccard per kind, tuning / validation", "",
    markdown_table(with_all("jaccard")), "",
    "## Noise F1 per kind, tuning / validation", "",
    markdown_table(with_all("noise_f1")), "",
    "## Recall@0.8 (mean best Jaccard) per scene", "",
    markdown_table(per_scene, c("points", "curves", methods)), "",
    "## Peer settings", "",
    markdown_table(peer_settings))
writeLines(lines, file.path(out_dir, "quality-hard.md"))
write.csv(results, file.path(out_dir, "quality-hard.csv"), row.names = FALSE)
writeLines(lines[seq_len(which(lines == "## Noise F1 per kind, tuning / validation") - 1L)])
cat(sprintf("Written: %s and quality-hard.csv\n", file.path(out_dir, "quality-hard.md")))

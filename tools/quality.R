# The quality benchmark: the curves found in two seeded sets of synthetic scenes (tuning and
# validation) by quorvel's default, the jump cut, 15 x the median merge height, and DBSCAN and
# HDBSCAN at their best grid settings for each scene (chosen against the truth: an upper bound
# for them), and a seeded set of dense scenes (every kind sampled five times as densely) by the
# default, the default without thinning, the jump cut, DBSCAN and HDBSCAN. Prints the tables
# and writes them as Markdown into the output directory.
# Run from the repository root with the package installed: make quality, or
#   R_LIBS=.rlib Rscript tools/quality.R [output directory]
suppressPackageStartupMessages({
    library(quorvel)
    library(dbscan)
})

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[1] else "quality-output"
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

sets <- list(tuning = 11L, validation = 12L)
score <- quorvel:::quality_score
methods <- c("default", "jump", "15x median", "DBSCAN", "HDBSCAN")

# The jump cut by name where the installed front end knows it; else it is the default (t = NULL).
probe <- quorvel:::quality_scene("crossing", seed = 1L)$points
jump_t <- tryCatch({
    quorvel(probe, t = "jump")
    "jump"
}, error = function(e) NULL)

finite_median <- function(h) {
    h <- h[is.finite(h)]
    if (length(h)) stats::median(h) else NA_real_
}

# DBSCAN over eps (multiples of the median nearest-neighbour distance) and minPts; HDBSCAN
# over minPts. The best setting: highest recall, then mean Jaccard, then noise F1.
best_of <- function(runs) {
    key <- vapply(runs, function(r) r$score$recall * 1e6 + r$score$mean_jaccard * 1e3 + r$score$noise_f1,
                  numeric(1))
    runs[[which.max(key)]]
}

run_dbscan <- function(x, truth) {
    nn <- stats::median(dbscan::kNNdist(x, k = 1))
    grid <- expand.grid(eps = nn * 2^seq(-0.5, 4, by = 0.25), min_pts = c(3L, 4L, 5L, 8L, 12L))
    best_of(lapply(seq_len(nrow(grid)), function(i) {
        labels <- dbscan::dbscan(x, eps = grid$eps[i], minPts = grid$min_pts[i])$cluster
        list(score = score(labels, truth),
             setting = sprintf("eps %.2f NN, minPts %d", grid$eps[i] / nn, grid$min_pts[i]))
    }))
}

run_hdbscan <- function(x, truth) {
    best_of(lapply(c(3L, 4L, 5L, 7L, 10L, 15L, 20L, 30L), function(min_pts) {
        labels <- dbscan::hdbscan(x, minPts = min_pts)$cluster
        list(score = score(labels, truth), setting = sprintf("minPts %d", min_pts))
    }))
}

timed <- function(expr) {
    start <- proc.time()[["elapsed"]]
    value <- expr
    list(value = value, seconds = proc.time()[["elapsed"]] - start)
}

run_scene <- function(scene) {
    x <- scene$points
    o <- scene$ordered
    default <- timed(quorvel(x, ordered = o))
    jump <- quorvel(x, t = jump_t, ordered = o)
    t15 <- 15 * finite_median(jump$cdist)
    fifteen <- if (is.na(t15)) jump else quorvel(x, t = t15, ordered = o)
    db <- run_dbscan(x, scene$truth)
    hdb <- run_hdbscan(x, scene$truth)
    scores <- list(default = score(default$value$labels, scene$truth),
                   jump = score(jump$labels, scene$truth),
                   `15x median` = score(fifteen$labels, scene$truth),
                   DBSCAN = db$score, HDBSCAN = hdb$score)
    data.frame(scene = scene$name, kind = scene$kind, regime = scene$regime, detail = scene$detail,
               points = nrow(x), curves = scene$n_curves, noise = scene$noise, jitter = scene$jitter,
               method = factor(methods, methods),
               recall = vapply(scores, `[[`, numeric(1), "recall"),
               jaccard = vapply(scores, `[[`, numeric(1), "mean_jaccard"),
               noise_f1 = vapply(scores, `[[`, numeric(1), "noise_f1"),
               found = vapply(scores, `[[`, integer(1), "n_found"),
               setting = c(sprintf("t %.3g", default$value$params$t_real), "-", sprintf("t %.3g", t15),
                           db$setting, hdb$setting),
               seconds = c(default$seconds, NA, NA, NA, NA),
               stringsAsFactors = FALSE, row.names = NULL)
}

started <- proc.time()[["elapsed"]]
results <- do.call(rbind, lapply(names(sets), function(set) {
    scenes <- quorvel:::quality_scene_set(sets[[set]])
    rows <- do.call(rbind, lapply(scenes, run_scene))
    cbind(set = set, rows, stringsAsFactors = FALSE)
}))
results$set <- factor(results$set, names(sets))
results$kind <- factor(results$kind, quorvel:::quality_kinds)
elapsed <- proc.time()[["elapsed"]] - started

# Dense clouds: every kind sampled five times as densely, with jitter 0.5 (2.5 of the dense
# spacings), so that each curve is a strip at the scale of its spacing. Beside the default,
# the default without thinning (thin = 0), where the installed front end has the argument.
dense_seed <- 13L
thin_known <- "thin" %in% names(formals(quorvel))
dense_methods <- c("default", "no thinning", "jump", "DBSCAN", "HDBSCAN")
run_dense <- function(scene) {
    x <- scene$points
    o <- scene$ordered
    default <- timed(quorvel(x, ordered = o))
    unthinned <- if (thin_known) quorvel(x, ordered = o, thin = 0) else default$value
    jump <- quorvel(x, t = jump_t, ordered = o)
    scores <- list(default = score(default$value$labels, scene$truth),
                   `no thinning` = score(unthinned$labels, scene$truth),
                   jump = score(jump$labels, scene$truth),
                   DBSCAN = run_dbscan(x, scene$truth)$score,
                   HDBSCAN = run_hdbscan(x, scene$truth)$score)
    kept <- default$value$params$kept
    data.frame(scene = scene$name, kind = scene$kind, points = nrow(x),
               kept = if (is.null(kept)) nrow(x) else as.integer(kept),
               method = factor(dense_methods, dense_methods),
               recall = vapply(scores, `[[`, numeric(1), "recall"),
               jaccard = vapply(scores, `[[`, numeric(1), "mean_jaccard"),
               noise_f1 = vapply(scores, `[[`, numeric(1), "noise_f1"),
               seconds = c(default$seconds, NA, NA, NA, NA),
               stringsAsFactors = FALSE, row.names = NULL)
}
dense <- do.call(rbind, lapply(quorvel:::quality_dense_set(dense_seed), run_dense))
dense$kind <- factor(dense$kind, quorvel:::quality_kinds)

# ---- tables ------------------------------------------------------------------------------

f2 <- function(v) ifelse(is.na(v), "-", formatC(v, format = "f", digits = 2))

# One column per method, rows by the grouping columns, cells the mean of `value`.
wide <- function(data, by, value = "recall") {
    cells <- stats::aggregate(data[[value]], by = c(data[by], list(method = data$method)), FUN = mean)
    out <- stats::reshape(cells, idvar = by, timevar = "method", direction = "wide")
    names(out) <- c(by, levels(data$method))
    out[do.call(order, out[by]), , drop = FALSE]
}

markdown <- function(df, numeric_cols = character(0)) {
    for (col in numeric_cols) df[[col]] <- f2(df[[col]])
    df[] <- lapply(df, as.character)
    header <- paste0("| ", paste(names(df), collapse = " | "), " |")
    rule <- paste0("|", paste(ifelse(names(df) %in% numeric_cols, "---:", "---"), collapse = "|"), "|")
    body <- apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |"))
    c(header, rule, body)
}

overall <- do.call(rbind, lapply(c("recall", "jaccard", "noise_f1"), function(value) {
    w <- wide(results, "set", value)
    cbind(measure = c(recall = "recall@0.8", jaccard = "mean best Jaccard", noise_f1 = "noise F1")[[value]],
          w, stringsAsFactors = FALSE)
}))
overall <- overall[order(overall$set), ]
dense_wide <- function(value, by = NULL) {
    cells <- stats::aggregate(dense[[value]], by = c(dense[by], list(method = dense$method)),
                              FUN = mean)
    if (is.null(by)) {
        out <- as.data.frame(as.list(stats::setNames(cells$x, as.character(cells$method))),
                             check.names = FALSE)
        return(out[dense_methods])
    }
    out <- stats::reshape(cells, idvar = by, timevar = "method", direction = "wide")
    names(out) <- c(by, dense_methods)
    out[do.call(order, out[by]), , drop = FALSE]
}
dense_overall <- do.call(rbind, lapply(c("recall", "jaccard", "noise_f1"), function(value) {
    cbind(measure = c(recall = "recall@0.8", jaccard = "mean best Jaccard", noise_f1 = "noise F1")[[value]],
          dense_wide(value), stringsAsFactors = FALSE)
}))
dense_kind <- dense_wide("recall", "kind")
dense_scene <- dense[dense$method == "default", c("scene", "points", "kept")]
dense_scene <- merge(dense_scene, stats::reshape(
    dense[c("scene", "method", "recall")], idvar = "scene", timevar = "method", direction = "wide"),
    by = "scene", sort = FALSE)
names(dense_scene) <- c("scene", "points", "kept", dense_methods)
per_kind <- wide(results, c("set", "kind"))
per_kind <- per_kind[order(per_kind$kind, per_kind$set), c("kind", "set", methods)]
per_regime <- wide(results, c("set", "regime"))

# For the README: one row per kind, each cell "tuning / validation", and the means of all scenes.
pair <- function(data, by) {
    w <- wide(data, c(by, "set"))
    rows <- unique(w[[by]])
    out <- data.frame(rows, stringsAsFactors = FALSE)
    names(out) <- by
    for (m in methods) {
        out[[m]] <- vapply(rows, function(r) paste(f2(w[w[[by]] == r & w$set == "tuning", m]),
                                                   f2(w[w[[by]] == r & w$set == "validation", m]),
                                                   sep = " / "), character(1))
    }
    out
}
compact <- pair(results, "kind")
compact$kind <- as.character(compact$kind)
everything <- pair(transform(results, kind = "**all scenes**"), "kind")
compact <- rbind(compact, everything)
per_scene <- wide(results, c("set", "scene", "detail", "points", "curves", "noise", "jitter"))
per_scene <- per_scene[order(per_scene$set, match(per_scene$scene, unique(results$scene))), ]
per_scene$noise <- sprintf("%.0f %%", 100 * per_scene$noise)
settings <- results[results$method %in% c("default", "15x median", "DBSCAN", "HDBSCAN"),
                    c("set", "scene", "method", "found", "setting")]

# The issue's goal, per set: a mean of at least 0.8, every kind at 0.9 or more and no more than
# 0.1 below the jump cut, and ahead of tuned DBSCAN and HDBSCAN where curves cross or touch.
crossing_kinds <- c("crossing", "circle_tangent", "circle_secant", "sine_line", "tracks_straight",
                    "tracks_curved", "spiral_ordered")
goal <- do.call(rbind, lapply(names(sets), function(set) {
    k <- per_kind[per_kind$set == set, ]
    cross <- k[k$kind %in% crossing_kinds, ]
    mean_recall <- mean(results$recall[results$set == set & results$method == "default"])
    fails <- function(ok, kinds) if (all(ok)) "yes" else paste("no:", paste(kinds[!ok], collapse = ", "))
    data.frame(set = set,
               check = c("mean recall >= 0.8", "every kind >= 0.9", "no kind > 0.1 below the jump cut",
                         "at least DBSCAN and HDBSCAN where curves cross or touch"),
               met = c(sprintf("%s (%.2f)", if (mean_recall >= 0.8) "yes" else "no", mean_recall),
                       fails(k$default >= 0.9, as.character(k$kind)),
                       fails(k$default >= k$jump - 0.1, as.character(k$kind)),
                       fails(cross$default >= pmax(cross$DBSCAN, cross$HDBSCAN), as.character(cross$kind))),
               stringsAsFactors = FALSE)
}))

version <- as.character(utils::packageVersion("quorvel"))
default_rule <- if (is.null(jump_t)) "the jump cut (t = NULL; this front end has no other automatic cut)" else
    "the front end's default cut (quorvel(x) with no tuning)"
lines <- c(
    "# Curve quality",
    "",
    sprintf("quorvel %s; default = %s; jump = `t = %s`; 15x median = `t` = 15 x the median finite merge height, no gap split.",
            version, default_rule, if (is.null(jump_t)) "NULL" else "\"jump\""),
    "DBSCAN and HDBSCAN: the best grid setting per scene, chosen against the truth (an upper bound).",
    sprintf("Recall@0.8: share of true curves matched by a found curve with Jaccard >= 0.8. %d scenes, %.0f s (default calls: %.1f s).",
            length(unique(paste(results$set, results$scene))), elapsed, sum(results$seconds, na.rm = TRUE)),
    "",
    "## Means per set", "", markdown(overall, methods), "",
    "## Goal of the default (per set)", "", markdown(goal), "",
    "## Recall@0.8 per kind, tuning / validation", "", markdown(compact), "",
    "## Recall@0.8 per kind (means over both regimes and scaled copies)", "", markdown(per_kind, methods), "",
    "## Recall@0.8 per sampling regime", "", markdown(per_regime, methods), "",
    "## Recall@0.8 per scene", "", markdown(per_scene, methods), "",
    "## Dense clouds", "",
    sprintf("Every kind in both regimes, sampled 5 times as densely with jitter 0.5 (2.5 of their spacings): each curve a strip at the scale of its spacing (seed %d, %d scenes). No thinning: the default with `thin = 0`.",
            dense_seed, length(unique(dense$scene))), "",
    markdown(dense_overall, dense_methods), "",
    "Recall@0.8 per kind (both regimes):", "", markdown(dense_kind, dense_methods), "",
    "Recall@0.8 per dense scene (kept: the points the default found the curves among):", "",
    markdown(dense_scene, dense_methods), "",
    "## Clusters found and settings (default and 15x median: t used)", "",
    markdown(settings))
writeLines(lines, file.path(out_dir, "quality.md"))
write.csv(results, file.path(out_dir, "quality.csv"), row.names = FALSE)
writeLines(lines[seq_len(which(lines == "## Clusters found and settings (default and 15x median: t used)") - 1L)])
cat(sprintf("Written: %s and quality.csv\n", file.path(out_dir, "quality.md")))

# The curves found in real clouds with known curves (particle tracks, pen strokes): the default,
# the jump cut, the best flat cut of the triplet dendrogram and the best-tuned DBSCAN and
# HDBSCAN, per cloud. The clouds are read where they lie, never copied into the repository:
# the folder named by QUORVEL_REAL_DATA, else ../shared/data/real/ beside the repository root;
# where neither holds a cloud, the run says so and ends without failing.
# Run from the repository root with the package installed:
#   R_LIBS=.rlib Rscript tools/quality-real.R [outdir] [--compact] [--refresh] [--clouds=a,b] [name=value ...]
# name=value: passed to the default's quorvel() call (values are R expressions, t='"jump"').
# --compact: the default alone, one line per cloud (seconds; for tuning); the bounds are shown
#   beside it where a full run has cached them.
# --refresh: compute the cached bounds again (after a change to the jump cut or to update()).
# --clouds: only the clouds of these names (without .csv).
# --file-order: the points in the order of the file. By default every method sees them in one
#   fixed random order: the pen-stroke files list each stroke's samples one after the other,
#   and a run with ordered = FALSE must not gain from that. A full run also shows the default
#   on the file's order, beside.
# The bounds (best flat cut, DBSCAN, HDBSCAN) do not depend on the default, so a full run keeps
# them in outdir/real-cache/, one file per cloud keyed by its MD5 checksum. Each is chosen
# against the truth, by mean best Jaccard (then recall@0.8, then noise F1): the measure the
# real clouds' goals are set in, where recall@0.8 is near 0 for the peers.
suppressPackageStartupMessages(library(quorvel))

args <- commandArgs(trailingOnly = TRUE)
flag <- function(name) any(args == name)
option <- function(name) {
    hit <- grep(sprintf("^%s=", name), args, value = TRUE)
    if (length(hit)) sub(sprintf("^%s=", name), "", hit[length(hit)]) else NULL
}
compact <- flag("--compact")
refresh <- flag("--refresh")
file_order <- flag("--file-order")
only <- option("--clouds")
only <- if (is.null(only)) NULL else strsplit(only, ",", fixed = TRUE)[[1]]
unknown <- grep("^--", args, value = TRUE)
unknown <- unknown[!unknown %in% c("--compact", "--refresh", "--file-order") & !grepl("^--clouds=", unknown)]
if (length(unknown)) stop(sprintf("unknown option %s", paste(unknown, collapse = ", ")))
plain <- args[!grepl("^--", args)]
extra_args <- plain[grepl("=", plain, fixed = TRUE)]
positional <- plain[!grepl("=", plain, fixed = TRUE)]
out_dir <- if (length(positional)) positional[1] else "quality-output"

# The repository root is the folder above this script's.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
tools_dir <- if (length(script)) dirname(script[1]) else "tools"
root <- normalizePath(file.path(tools_dir, ".."))
source(file.path(tools_dir, "quality-peers.R"))
extra <- quorvel_arguments(extra_args)
data_dir <- Sys.getenv("QUORVEL_REAL_DATA", file.path(root, "..", "shared", "data", "real"))
files <- if (dir.exists(data_dir)) sort(list.files(data_dir, pattern = "\\.csv$", full.names = TRUE)) else character(0)
if (!is.null(only)) files <- files[sub("\\.csv$", "", basename(files)) %in% only]
if (!length(files)) {
    note <- sprintf("Real clouds: none found in %s (set QUORVEL_REAL_DATA to their folder); skipped.",
                    data_dir)
    cat(note, "\n")
    if (!compact) {
        dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
        writeLines(c("# Curve quality on real clouds", "", note), file.path(out_dir, "quality-real.md"))
    }
    quit(status = 0)
}

score <- quorvel:::quality_score
cache_dir <- file.path(out_dir, "real-cache")
# Part of every cache key: a change to the grids below must not reuse old bounds.
cache_version <- sprintf("bounds 1: flat k 13/40 r 0.01 j -6..22 m 2; dbscan 2^(-0.5..4) x 3,4,5,8,12; hdbscan 3..30; %s",
                         if (file_order) "file order" else "shuffled 1")

# The issue's goals for the default (mean best Jaccard), shown beside its figures.
goals <- c(trackml_pt1 = 0.85, trackml_pt05 = 0.6, trackml_barrel = 0.45, trackml_full = 0.45,
           cassie_vintage_car = 0.55, cassie_05_0_2 = 0.4)

# Best plain cut of the dendrograms of a jump run with k 13 and with k 40, no smoothing: the
# bound one height for the whole cloud reaches. Heights: the run's median finite merge height
# times 2^(j/2), j = -6..22; m = 2 keeps clusters of two triplets.
run_flat <- function(x, truth) {
    runs <- unlist(lapply(c(13L, 40L), function(k) {
        run <- timed(quorvel(x, t = "jump", k = k, r = 0.01, progress = FALSE))
        h <- run$value$cdist
        h <- stats::median(h[is.finite(h)])
        if (!is.finite(h)) return(list())
        lapply(-6:22, function(j) {
            cut <- timed(update(run$value, t = h * 2^(j / 2), m = 2))
            list(score = score(cut$value$labels, truth),
                 setting = sprintf("k %d, t %.3g (median x 2^(%d/2)), m 2", k, h * 2^(j / 2), j),
                 seconds = run$seconds + cut$seconds)
        })
    }), recursive = FALSE)
    best_of(runs, "mean_jaccard")
}

cache_file <- function(cloud, md5) file.path(cache_dir, sprintf("%s-%s.rds", cloud$name, md5))

cached_bounds <- function(cloud, md5) {
    file <- cache_file(cloud, md5)
    if (!file.exists(file)) return(NULL)
    kept <- tryCatch(readRDS(file), error = function(e) NULL)
    if (is.null(kept) || !identical(kept$version, cache_version)) NULL else kept$bounds
}

bounds_of <- function(cloud, md5) {
    if (!refresh) {
        kept <- cached_bounds(cloud, md5)
        if (!is.null(kept)) return(kept)
    }
    if (!requireNamespace("dbscan", quietly = TRUE)) stop("the dbscan package is needed for the peers")
    bounds <- list(`best flat cut` = run_flat(cloud$points, cloud$truth),
                   DBSCAN = best_of(dbscan_runs(cloud$points, cloud$truth), "mean_jaccard"),
                   HDBSCAN = best_of(hdbscan_runs(cloud$points, cloud$truth), "mean_jaccard"))
    for (b in names(bounds)) bounds[[b]]$score$best <- NULL
    dir.create(cache_dir, showWarnings = FALSE, recursive = TRUE)
    saveRDS(list(version = cache_version, bounds = bounds), cache_file(cloud, md5))
    bounds
}

run_default <- function(cloud) {
    run <- timed(do.call(quorvel, c(list(cloud$points, progress = FALSE), extra)))
    list(score = score(run$value$labels, cloud$truth), seconds = run$seconds,
         setting = if (is.null(run$value$params$t_real)) "-" else sprintf("t %.3g", run$value$params$t_real))
}

goal_of <- function(name) if (name %in% names(goals)) f2(goals[[name]]) else "-"
extra_text <- if (length(extra_args)) paste(extra_args, collapse = " ") else "no arguments"

clouds <- lapply(files, function(f) {
    cloud <- quorvel:::quality_read_cloud(f)
    cloud$md5 <- unname(tools::md5sum(f))
    cloud$file <- cloud[c("points", "truth")]
    if (!file_order) {
        o <- quorvel:::with_seed(1L, sample.int(nrow(cloud$points)))
        cloud$points <- cloud$points[o, , drop = FALSE]
        cloud$truth <- cloud$truth[o]
    }
    cloud
})

if (compact) {
    cat(sprintf("default (%s) on %d real clouds from %s, %s\n", extra_text, length(clouds),
                normalizePath(data_dir), if (file_order) "in file order" else "in a fixed random order"))
    cat(sprintf("%-20s %6s %5s %6s %6s %9s %7s   %s\n", "cloud", "mJ", "goal", "r@0.8", "r@0.5",
                "found", "seconds", "bounds (mJ): flat cut / DBSCAN / HDBSCAN"))
    total <- 0
    mj <- numeric(0)
    for (cloud in clouds) {
        d <- run_default(cloud)
        b <- cached_bounds(cloud, cloud$md5)
        bound_text <- if (is.null(b)) "(not cached)" else
            paste(vapply(b, function(r) f2(r$score$mean_jaccard), ""), collapse = " / ")
        cat(sprintf("%-20s %6.3f %5s %6.3f %6.3f %4d/%-4d %7.2f   %s\n", cloud$name, d$score$mean_jaccard,
                    goal_of(cloud$name), d$score$recall, d$score$recall_05, d$score$n_found,
                    d$score$n_true, d$seconds, bound_text))
        total <- total + d$seconds
        mj <- c(mj, d$score$mean_jaccard)
    }
    cat(sprintf("%-20s %6.3f %5s %6s %6s %9s %7.2f\n", "mean", mean(mj), "", "", "", "", total))
    quit(status = 0)
}

methods <- c("default", if (!file_order) "default, file order", "jump", "best flat cut", "DBSCAN",
             "HDBSCAN")
started <- proc.time()[["elapsed"]]
rows <- do.call(rbind, lapply(clouds, function(cloud) {
    jump <- timed(quorvel(cloud$points, t = "jump", progress = FALSE))
    runs <- c(list(default = run_default(cloud),
                   `default, file order` = if (!file_order) run_default(cloud$file),
                   jump = list(score = score(jump$value$labels, cloud$truth), seconds = jump$seconds,
                               setting = sprintf("t %.3g", jump$value$params$t_real))),
              bounds_of(cloud, cloud$md5))
    data.frame(cloud = cloud$name, points = nrow(cloud$points), curves = cloud$n_curves,
               noise = mean(lengths(cloud$truth) == 0L), method = factor(methods, methods),
               recall = vapply(runs[methods], function(r) r$score$recall, numeric(1)),
               recall_05 = vapply(runs[methods], function(r) r$score$recall_05, numeric(1)),
               jaccard = vapply(runs[methods], function(r) r$score$mean_jaccard, numeric(1)),
               noise_f1 = vapply(runs[methods], function(r) r$score$noise_f1, numeric(1)),
               found = vapply(runs[methods], function(r) r$score$n_found, integer(1)),
               seconds = vapply(runs[methods], function(r) r$seconds, numeric(1)),
               setting = vapply(runs[methods], function(r) r$setting, character(1)),
               stringsAsFactors = FALSE, row.names = NULL)
}))
elapsed <- proc.time()[["elapsed"]] - started

detail <- data.frame(cloud = rows$cloud, method = as.character(rows$method),
                     `recall@0.8` = f2(rows$recall), `recall@0.5` = f2(rows$recall_05),
                     `mean best Jaccard` = f2(rows$jaccard), `noise F1` = f2(rows$noise_f1),
                     `found / true` = sprintf("%d / %d", rows$found, rows$curves),
                     seconds = formatC(rows$seconds, format = "f", digits = 2),
                     setting = rows$setting, check.names = FALSE, stringsAsFactors = FALSE)
numeric_cols <- c("recall@0.8", "recall@0.5", "mean best Jaccard", "noise F1", "found / true", "seconds")

# One row per cloud: mean best Jaccard (recall@0.8) of every method, and the goal.
summary_rows <- do.call(rbind, lapply(unique(rows$cloud), function(name) {
    r <- rows[rows$cloud == name, ]
    cells <- sprintf("%s (%s)", f2(r$jaccard), f2(r$recall))
    out <- data.frame(cloud = sprintf("%s (%d curves, %d points)", name, r$curves[1], r$points[1]),
                      goal = goal_of(name), stringsAsFactors = FALSE)
    for (i in seq_along(methods)) out[[methods[i]]] <- cells[i]
    out
}))

version <- as.character(utils::packageVersion("quorvel"))
lines <- c(
    "# Curve quality on real clouds",
    "",
    sprintf("quorvel %s; %d clouds from %s; default = `quorvel(x%s)`; jump = `t = \"jump\"`.",
            version, length(clouds), normalizePath(data_dir),
            if (length(extra_args)) paste0(", ", paste(extra_args, collapse = ", ")) else ""),
    "Best flat cut: `update(res, t = , m = 2)` of a `t = \"jump\"` run with k 13 or 40 and r 0.01, at the median finite merge height x 2^(j/2), j = -6..22.",
    "Best flat cut, DBSCAN and HDBSCAN: the best setting per cloud, chosen against the truth by mean best Jaccard (upper bounds).",
    if (file_order) "Points in the order of the files." else
        "Points in one fixed random order (the pen-stroke files list each stroke's samples in turn); \"default, file order\": the default on the file's order.",
    sprintf("Seconds: one run (the best flat cut: its jump run and its cut). %.0f s in all.", elapsed),
    "",
    "## Mean best Jaccard (recall@0.8) per cloud", "",
    markdown_table(summary_rows, c("goal", methods)), "",
    "## Every method per cloud", "",
    markdown_table(detail, numeric_cols))
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
writeLines(lines, file.path(out_dir, "quality-real.md"))
write.csv(rows, file.path(out_dir, "quality-real.csv"), row.names = FALSE)
writeLines(lines)
cat(sprintf("Written: %s and quality-real.csv\n", file.path(out_dir, "quality-real.md")))

# What tools/quality-real.R and tools/quality-hard.R share: timing, the peers' grids (those of
# tools/quality.R) and the choice of a grid's best run against the truth. Sourced, not run.

timed <- function(expr) {
    start <- proc.time()[["elapsed"]]
    value <- expr
    list(value = value, seconds = proc.time()[["elapsed"]] - start)
}

# The best of runs (each list(score, ...)): highest `first` measure, then the others.
best_of <- function(runs, first = c("recall", "mean_jaccard")) {
    first <- match.arg(first)
    second <- setdiff(c("recall", "mean_jaccard"), first)
    key <- vapply(runs, function(r) r$score[[first]] * 1e6 + r$score[[second]] * 1e3 + r$score$noise_f1,
                  numeric(1))
    runs[[which.max(key)]]
}

# DBSCAN over eps (multiples of the median nearest-neighbour distance) and minPts, HDBSCAN
# over minPts: every run's score, setting and seconds.
dbscan_runs <- function(x, truth, score = quorvel:::quality_score) {
    nn <- stats::median(dbscan::kNNdist(x, k = 1))
    grid <- expand.grid(eps = nn * 2^seq(-0.5, 4, by = 0.25), min_pts = c(3L, 4L, 5L, 8L, 12L))
    lapply(seq_len(nrow(grid)), function(i) {
        run <- timed(dbscan::dbscan(x, eps = grid$eps[i], minPts = grid$min_pts[i])$cluster)
        list(score = score(run$value, truth), seconds = run$seconds,
             setting = sprintf("eps %.2f NN, minPts %d", grid$eps[i] / nn, grid$min_pts[i]))
    })
}

hdbscan_runs <- function(x, truth, score = quorvel:::quality_score) {
    lapply(c(3L, 4L, 5L, 7L, 10L, 15L, 20L, 30L), function(min_pts) {
        run <- timed(dbscan::hdbscan(x, minPts = min_pts)$cluster)
        list(score = score(run$value, truth), seconds = run$seconds,
             setting = sprintf("minPts %d", min_pts))
    })
}

# name=value command-line arguments as a list for quorvel() (values are R expressions).
quorvel_arguments <- function(args) {
    do.call(c, lapply(args, function(a) {
        stats::setNames(list(eval(parse(text = sub("^[^=]*=", "", a)))), sub("=.*$", "", a))
    }))
}

markdown_table <- function(df, right = character(0)) {
    df[] <- lapply(df, as.character)
    header <- paste0("| ", paste(names(df), collapse = " | "), " |")
    rule <- paste0("|", paste(ifelse(names(df) %in% right, "---:", "---"), collapse = "|"), "|")
    body <- apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |"))
    c(header, rule, body)
}

f2 <- function(v) ifelse(is.na(v), "-", formatC(v, format = "f", digits = 2))

# quality_hard_set(seed), kept in $TMPDIR (or /tmp) between runs (drawing the set takes
# seconds, its curves are traced and placed at random): keyed by the seed and the installed
# package's R code, so a change to the generator draws it anew.
hard_set <- function(seed) {
    code <- system.file("R", "quorvel.rdb", package = "quorvel")
    key <- if (nzchar(code)) unname(tools::md5sum(code)) else "none"
    file <- file.path(Sys.getenv("TMPDIR", "/tmp"), sprintf("quorvel-hard-set-%d-%s.rds", seed, key))
    if (file.exists(file)) {
        kept <- tryCatch(readRDS(file), error = function(e) NULL)
        if (!is.null(kept)) return(kept)
    }
    set <- quorvel:::quality_hard_set(seed)
    tryCatch(saveRDS(set, file), error = function(e) NULL)
    set
}

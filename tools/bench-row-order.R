# How much the default's curves depend on the order of the rows: a cloud of many scenes of
# straight tracks side by side, run as it is and with its rows shuffled, each shuffled run's
# curves matched to the first run's (most shared points first, one to one). Prints, per
# shuffle, the curves found and the share of points whose curves differ.
# Usage: R_LIBS=.rlib Rscript tools/bench-row-order.R [scenes] [shuffles] [kind] [density]
#   [regime] [apart]
#   (defaults: 30 scenes of tracks_straight, even, at density 1.7, their centres 160 apart on a
#   grid (a scene spans about 120; less makes the tracks of neighbouring scenes cross): about
#   30,600 points on 240 tracks; 5 shuffles)
#        R_LIBS=.rlib Rscript tools/bench-row-order.R sets [seeds]
#   (the benchmark's scene sets, default 11:12, each scene run as it is and shuffled once)
suppressPackageStartupMessages(library(quorvel))

args <- commandArgs(trailingOnly = TRUE)

# Points whose set of curves differs between two labellings of the same rows, once the
# curves of b are renumbered to their partners in a.
changed_share <- function(a, b) {
    rows_a <- rep(seq_along(a), lengths(a))
    ids_a <- unlist(a)
    rows_b <- rep(seq_along(b), lengths(b))
    ids_b <- unlist(b)
    both <- merge(data.frame(row = rows_a, a = ids_a), data.frame(row = rows_b, b = ids_b))
    if (!nrow(both)) return(mean(lengths(a) > 0 | lengths(b) > 0))
    shared <- stats::aggregate(row ~ a + b, both, length)
    shared <- shared[order(-shared$row, shared$a, shared$b), ]
    partner <- integer(0)
    used <- integer(0)
    for (k in seq_len(nrow(shared))) {
        if (as.character(shared$b[k]) %in% names(partner) || shared$a[k] %in% used) next
        partner[as.character(shared$b[k])] <- shared$a[k]
        used <- c(used, shared$a[k])
    }
    renumber <- function(ids) {
        out <- partner[as.character(ids)]
        out[is.na(out)] <- -ids[is.na(out)]  # no partner: a curve a does not have
        sort(unname(out))
    }
    b2 <- lapply(b, renumber)
    mean(!mapply(function(x, y) identical(sort(x), y), a, b2))
}

# The labels of a run on the rows shuffled by `order`, given back to the rows as they were.
shuffled_labels <- function(points, order, ordered = FALSE) {
    res <- quorvel(points[order, , drop = FALSE], ordered = ordered)
    labels <- vector("list", nrow(points))
    labels[order] <- res$labels
    list(labels = labels, n_curves = res$n_curves)
}

if (length(args) >= 1 && args[1] == "sets") {
    seeds <- if (length(args) >= 2) eval(parse(text = args[2])) else 11:12
    scenes <- unlist(lapply(seeds, quorvel:::quality_scene_set), recursive = FALSE)
    # a scene in a meaningful order keeps it
    scenes <- Filter(function(s) !isTRUE(s$ordered), scenes)
    shares <- vapply(seq_along(scenes), function(i) {
        s <- scenes[[i]]
        first <- quorvel(s$points)
        set.seed(i)
        again <- shuffled_labels(s$points, sample.int(nrow(s$points)))
        changed_share(first$labels, again$labels)
    }, 0)
    cat(sprintf("%d scenes of sets %s, each shuffled once: %d change; points whose curves change: mean %.2f %%, at most %.2f %%\n",
                length(scenes), paste(range(seeds), collapse = "-"), sum(shares > 0),
                100 * mean(shares), 100 * max(shares)))
    quit(save = "no")
}
scenes <- if (length(args) >= 1) as.integer(args[1]) else 30L
shuffles <- if (length(args) >= 2) as.integer(args[2]) else 5L
kind <- if (length(args) >= 3) args[3] else "tracks_straight"
density <- if (length(args) >= 4) as.numeric(args[4]) else 1.7
regime <- if (length(args) >= 5) args[5] else "even"
apart <- if (length(args) >= 6) as.numeric(args[6]) else 160

# The scenes on a grid.
tiles <- lapply(seq_len(scenes), function(s) {
    p <- quorvel:::quality_scene(kind, regime, seed = s, density = density)$points
    p[, 1] <- p[, 1] + apart * ((s - 1) %% 6)
    p[, 2] <- p[, 2] + apart * ((s - 1) %/% 6)
    p
})
cloud <- do.call(rbind, tiles)

t0 <- proc.time()[["elapsed"]]
first <- quorvel(cloud)
cat(sprintf("%d points, %d scenes of %s/%s at density %s, %s apart: %d curves in the rows' own order (%.1f s)\n",
            nrow(cloud), scenes, kind, regime, format(density), format(apart), first$n_curves,
            proc.time()[["elapsed"]] - t0))
rows <- lapply(seq_len(shuffles), function(s) {
    set.seed(100 + s)
    order <- sample.int(nrow(cloud))
    res <- shuffled_labels(cloud, order)
    data.frame(shuffle = s, curves = res$n_curves,
               changed_percent = round(100 * changed_share(first$labels, res$labels), 2))
})
table <- do.call(rbind, rows)
print(table, row.names = FALSE)
cat(sprintf("mean share of points whose curves change: %.2f %% (up to %.2f %%); curves %d to %d\n",
            mean(table$changed_percent), max(table$changed_percent), min(table$curves),
            max(table$curves)))

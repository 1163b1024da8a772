# A cloud too large for one call in good time, in overlapping tiles: each tile's curves are
# found on the workers of the session's future plan (one after the other without
# future.apply), curves that continue across a tile border are joined through the overlap, and
# every point takes the curves its own tile found for it.

quorvel_tiles <- function(x, tile = NULL, overlap = NULL, ..., threads = 1,
                          progress = interactive()) {
    call <- sys.call()
    if (missing(x)) argument_error("`x` (the points) is missing", call)
    points <- check_points(x, call)
    if (!is.null(tile)) check_positive(tile, "tile", call)
    if (!is.null(overlap)) check_positive(overlap, "overlap", call)
    if (!is.null(threads)) check_count(threads, "threads", call)
    check_flag(progress, "progress", call)
    args <- list(...)
    if (length(args) && (is.null(names(args)) || any(names(args) == "")))
        argument_error("the arguments in `...` must be named, as in quorvel_tiles(x, t = 2)", call)
    if (any(names(args) %in% c("x", "threads", "progress", "ordered")))
        argument_error("`...` must not hold `x`, `threads`, `progress` or `ordered`", call)
    if (nrow(points) < 2L) argument_error("`x` must hold at least two points", call)

    lo <- apply(points, 2, min)
    span <- apply(points, 2, max) - lo
    n <- nrow(points)
    dims <- ncol(points)
    if (is.null(tile)) {
        # about tile_points points a tile where the points fill their box evenly: the linkage
        # grows faster than the points, so many small tiles cost less than a few large ones
        room <- prod(pmax(span, max(span) * 1e-9))
        tile <- if (n <= 1.5 * tile_points) max(span) * 1.01 + 1
                else (room * tile_points / n)^(1 / dims)
    }
    cells <- pmax(1L, as.integer(ceiling(span / tile)))
    if (prod(as.numeric(cells)) > 1e6)
        argument_error(sprintf("`tile` = %s cuts the cloud into more than a million tiles; give a larger one",
                               format(tile)), call)
    cell_of <- function(v, d) pmin(cells[d] - 1L, as.integer(floor((v - lo[d]) / tile)))
    cell <- matrix(0L, n, dims)
    for (d in seq_len(dims)) cell[, d] <- cell_of(points[, d], d)
    key <- cell_key(cell, cells)
    owned <- split(seq_len(n), key)
    if (is.null(overlap)) {
        # dNN from the fullest tile, whose points lie as densely as the cloud's
        fullest <- owned[[which.max(lengths(owned))]]
        M <- points[fullest, , drop = FALSE]
        if (ncol(M) == 2L) M <- cbind(M, 0)
        dnn <- if (length(fullest) >= 2L) run_native(cloud_dnn(M), call) else max(span)
        overlap <- overlap_dnn * dnn
    }

    # Each tile's points: its own and those within `overlap` of its box, in cloud order; and
    # those within half of that, where it sees far enough around a point to be trusted.
    within <- function(k, reach) {
        own <- cell[owned[[k]][1], ]
        box_lo <- lo + own * tile - reach
        box_hi <- lo + (own + 1) * tile + reach
        inside <- rep(TRUE, n)
        for (d in seq_len(dims))
            inside <- inside & points[, d] >= box_lo[d] & points[, d] < box_hi[d]
        which(inside | key == as.numeric(k))
    }
    tiles <- lapply(names(owned), within, reach = overlap)
    trusted <- lapply(names(owned), within, reach = overlap / 2)

    parallel <- requireNamespace("future.apply", quietly = TRUE)
    track <- progress && requireNamespace("progressr", quietly = TRUE)
    run <- function() {
        step <- if (track) progressr::progressor(steps = length(tiles)) else NULL
        worker <- tile_worker(args, threads, .libPaths(), step)
        # the largest tiles first, each a future of its own, so that the workers finish
        # together; the results go back into the tiles' order
        first <- order(-lengths(tiles))
        clouds <- lapply(tiles[first], function(rows) points[rows, , drop = FALSE])
        out <- if (parallel) future.apply::future_lapply(clouds, worker, future.seed = NULL,
                                                         future.chunk.size = 1L)
               else lapply(clouds, worker)
        out[order(first)]
    }
    found <- if (track && show_bar_here()) progressr::with_progress(run(), enable = TRUE) else run()
    for (i in seq_along(found)) {
        if (!inherits(found[[i]], "quorvel_many_failure")) next
        e <- found[[i]]$error
        stop(quorvel_condition(sprintf("tile %d of %d: %s", i, length(found), conditionMessage(e)),
                               call, setdiff(class(e), c("quorvel_error", "error", "condition")),
                               parent = e))
    }

    labels <- stitch_tiles(tiles, lapply(found, `[[`, "curves"),
                           match(as.character(key), names(owned)), n, trusted)
    ids <- unlist(labels, use.names = FALSE)
    n_curves <- if (length(ids)) max(ids) else 0L
    per_point <- lengths(labels)
    curves <- unname(split(rep.int(seq_len(n), per_point), factor(ids, levels = seq_len(n_curves))))
    summary <- data.frame(tile = seq_along(tiles), points = lengths(tiles),
                          own = as.vector(lengths(owned)),
                          curves = vapply(found, function(f) length(f$curves), integer(1)),
                          seconds = vapply(found, `[[`, 0, "seconds"),
                          dnn = vapply(found, `[[`, 0, "dnn"),
                          worker = vapply(found, `[[`, 0L, "worker"),
                          peak_MB = round(vapply(found, `[[`, 0, "peak_MB")))
    structure(
        list(labels = labels, cluster = cluster_vector(labels), curves = curves,
             n_curves = n_curves, noise = which(per_point == 0L), overlaps = which(per_point > 1L),
             points = points, call = call, cdist = numeric(0),
             params = list(tile = tile, overlap = overlap, tiles = length(tiles), args = args),
             tiles = summary),
        class = c("quorvel_tiles", "quorvel"))
}

tile_points <- 50000
overlap_dnn <- 50
# Two curves of neighbouring tiles are one where, on either side of the border, at least this
# share of the curve's own points that the other tile trusts lie on the other curve there, and
# at least link_least such points in all: a curve that one tile merged with another at its edge
# finds no such agreement on the far side.
link_share <- 0.5
link_least <- 3L

check_positive <- function(value, name, call) {
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value <= 0)
        argument_error(sprintf("`%s` must be a single finite number > 0, not %s", name, describe(value)), call)
}

# One number per cell of a grid of `cells` cells a dimension.
cell_key <- function(cell, cells) {
    key <- cell[, 1]
    scale <- 1
    for (d in seq_len(ncol(cell))[-1]) {
        scale <- scale * cells[d - 1]
        key <- key + cell[, d] * scale
    }
    as.numeric(key)
}

# What each worker runs on one tile: quorvel() with the caller's arguments, and back only the
# curves (rows of the tile), dNN and the time, which is all the stitching needs. As in
# quorvel_many(), an environment of its own and errors as values.
tile_worker <- function(args, threads, libraries, step) {
    env <- new.env(parent = baseenv())
    # the most memory the worker's process has held so far (Linux), NA elsewhere
    peak_memory_mb <- function() {
        status <- tryCatch(readLines("/proc/self/status"), error = function(e) character(0),
                           warning = function(w) character(0))
        line <- grep("^VmHWM:", status, value = TRUE)
        if (length(line) != 1L) return(NA_real_)
        as.numeric(gsub("[^0-9]", "", line)) / 1024
    }
    environment(peak_memory_mb) <- baseenv()
    env$peak_memory_mb <- peak_memory_mb
    env$args <- args
    env$threads <- threads
    env$libraries <- libraries
    env$step <- step
    fun <- function(cloud) {
        missing <- setdiff(libraries, .libPaths())
        if (length(missing)) .libPaths(c(.libPaths(), missing))
        start <- proc.time()[["elapsed"]]
        out <- tryCatch({
            res <- do.call(getExportedValue("quorvel", "quorvel"),
                           c(list(cloud), args, list(threads = threads, progress = FALSE)))
            list(curves = res$curves, dnn = res$params$dnn_real,
                 seconds = proc.time()[["elapsed"]] - start, worker = Sys.getpid(),
                 peak_MB = peak_memory_mb())
        }, error = function(e) structure(list(error = e), class = "quorvel_many_failure"))
        if (!is.null(step)) step()
        out
    }
    environment(fun) <- env
    fun
}

# The curves of every point from the tiles' curves. tiles: the rows of each tile, ascending;
# curves: per tile, its curves as rows of the tile; owner: the tile each point belongs to;
# trusted: per tile, the rows it sees far enough around (those a tile sees at its very edge,
# where curves it cannot follow on meet, are no evidence). A curve and a curve of another tile
# are one where each tile's own points of its curve near the other tile lie mostly on the
# other's curve there; a point takes the curves of its own tile. The joined curves are numbered
# in the order of the tiles and of the tiles' numbers.
stitch_tiles <- function(tiles, curves, owner, n, trusted = tiles) {
    # every (point, curve) pair, curves numbered across all tiles
    sizes <- lapply(curves, lengths)
    tile_of <- rep.int(seq_along(curves), lengths(curves))
    curve_id <- rep.int(seq_along(tile_of), unlist(sizes, use.names = FALSE))
    point <- unlist(Map(function(rows, cs) unlist(lapply(cs, function(c) rows[c]), use.names = FALSE),
                        tiles, curves), use.names = FALSE)
    if (!length(point)) return(rep(list(integer(0)), n))
    tile_row <- tile_of[curve_id]
    own_row <- owner[point] == tile_row
    # the rows of each tile's curves on the points it trusts
    trusts <- logical(length(point))
    for (t in seq_along(tiles)) {
        inside <- logical(n)
        inside[trusted[[t]]] <- TRUE
        pick <- which(tile_row == t)
        trusts[pick] <- inside[point[pick]]
    }

    # Evidence for joining curve a of a point's own tile with curve b of another tile: the point
    # lies on a, and the other tile, which trusts the point, puts it on b. agree counts such
    # points for each (a, b); near, for each curve a and other tile u, a's own points u trusts.
    use <- own_row | trusts
    p <- point[use]
    g <- curve_id[use]
    mine <- own_row[use]
    o <- order(p, !mine, g)
    p <- p[o]
    g <- g[o]
    mine <- mine[o]
    start <- which(c(TRUE, p[-1] != p[-length(p)]))
    run <- diff(c(start, length(p) + 1L))
    links <- NULL
    if (any(run > 1L)) {
        run_id <- rep.int(seq_along(start), run)
        len <- length(p)
        a <- integer(0)
        b <- integer(0)
        for (d in seq_len(max(run) - 1L)) {
            i <- seq_len(len - d)
            i <- i[run_id[i] == run_id[i + d] & mine[i] & !mine[i + d]]
            a <- c(a, g[i])
            b <- c(b, g[i + d])
        }
        if (length(a)) {
            base <- length(tile_of) + 1
            same <- rle(sort(a * base + b))
            a <- as.integer(same$values %/% base)
            b <- as.integer(same$values %% base)
            agree <- same$lengths
            near <- function(curve, tile) {
                out <- integer(length(curve))
                for (u in unique(tile)) {
                    inside <- logical(n)
                    inside[trusted[[u]]] <- TRUE
                    pick <- which(tile == u)
                    hits <- tabulate(curve_id[own_row & inside[point]], nbins = length(tile_of))
                    out[pick] <- hits[curve[pick]]
                }
                out
            }
            share_ab <- agree / near(a, tile_of[b])
            # the same seen from b's side, 0 where b's own points near a's tile say nothing of a
            back <- match(b * base + a, same$values)
            agree_ba <- ifelse(is.na(back), 0L, agree[back])
            share_ba <- ifelse(is.na(back), 0, share_ab[back])
            keep <- a < b & share_ab >= link_share & share_ba >= link_share &
                agree + agree_ba >= link_least
            links <- cbind(a[keep], b[keep])
        }
    }

    # curves joined through their links
    parent <- seq_along(tile_of)
    find <- function(i) {
        while (parent[i] != i) i <- parent[i]
        i
    }
    if (!is.null(links))
        for (e in seq_len(nrow(links))) {
            ra <- find(links[e, 1])
            rb <- find(links[e, 2])
            if (ra != rb) parent[max(ra, rb)] <- min(ra, rb)
        }
    root <- vapply(seq_along(parent), find, integer(1))

    # each point its own tile's curves
    mine <- tile_of[curve_id] == owner[point]
    p <- point[mine]
    r <- root[curve_id[mine]]
    # numbered by the first tile that has them and their number there: one tile keeps the
    # numbers of its call
    firsts <- tapply(curve_id[mine], r, min)
    number <- integer(length(parent))
    number[as.integer(names(firsts))] <- rank(firsts, ties.method = "first")
    id <- number[r]
    o <- order(p, id)
    p <- p[o]
    id <- id[o]
    dup <- c(FALSE, p[-1] == p[-length(p)] & id[-1] == id[-length(id)])
    labels <- rep(list(integer(0)), n)
    by_point <- split(id[!dup], p[!dup])
    labels[as.integer(names(by_point))] <- lapply(by_point, as.integer)
    labels
}

print.quorvel_tiles <- function(x, ...) {
    p <- x$params
    cat(sprintf("quorvel (tiles): %s among %s (%s)\n", count_text(x$n_curves, "curve"),
                count_text(length(x$labels), "point"), dims_text(x)))
    cat(sprintf("  noise: %s; on several curves: %s\n",
                count_text(length(x$noise), "point"), count_text(length(x$overlaps), "point")))
    cat(sprintf("  %s of side %s, overlap %s; %s\n", count_text(p$tiles, "tile"), num(p$tile),
                num(p$overlap),
                if (length(p$args)) paste("arguments:", paste(names(p$args), collapse = ", "))
                else "default arguments"))
    cat(sprintf("  %s found in the tiles, in %s seconds of tile calls\n",
                count_text(sum(x$tiles$curves), "curve"), num(sum(x$tiles$seconds))))
    invisible(x)
}

summary.quorvel_tiles <- function(object, ...) object$tiles

update.quorvel_tiles <- function(object, ..., evaluate = TRUE) {
    call <- object$call
    extras <- match.call(expand.dots = FALSE)$...
    if (length(extras) && (is.null(names(extras)) || any(names(extras) == "")))
        argument_error("every argument to update() must be named", sys.call())
    for (name in names(extras)) {
        if (!is.null(extras[[name]])) call[[name]] <- extras[[name]]
        else if (name %in% names(call)) call[[name]] <- NULL
    }
    if (!evaluate) return(call)
    eval(call, parent.frame())
}

plot.quorvel_tiles <- function(x, which = c("curves", "projections"), ...) {
    if (identical(which, "heights"))
        stop("plot(): a tiled run keeps no dendrogram, so there are no merge heights to show",
             call. = FALSE)
    plot.quorvel(x, which = match.arg(which), ...)
}

as.hclust.quorvel_tiles <- function(x, ...) {
    stop("as.hclust(): a tiled run keeps no dendrogram (each tile has its own); run quorvel() on a tile for one",
         call. = FALSE)
}

# The share of points that two labellings of one cloud give the same curves: curves matched one
# to one, the pairs that share most points first; a point agrees where its curves in a are
# matched to exactly its curves in b (noise agreeing with noise). For comparing a tiled run
# with one call.
same_curves_share <- function(a, b) {
    n <- length(a)
    pa <- rep.int(seq_len(n), lengths(a))
    pb <- rep.int(seq_len(n), lengths(b))
    ia <- unlist(a, use.names = FALSE)
    ib <- unlist(b, use.names = FALSE)
    match_to <- integer(if (length(ia)) max(ia) else 0L)
    if (length(ia) && length(ib)) {
        both <- merge(data.frame(p = pa, ca = ia), data.frame(p = pb, cb = ib))
        if (nrow(both)) {
            counts <- stats::aggregate(p ~ ca + cb, data = both, FUN = length)
            counts <- counts[order(-counts$p, counts$ca, counts$cb), ]
            used_b <- logical(max(ib))
            for (r in seq_len(nrow(counts))) {
                ca <- counts$ca[r]
                cb <- counts$cb[r]
                if (match_to[ca] == 0L && !used_b[cb]) {
                    match_to[ca] <- cb
                    used_b[cb] <- TRUE
                }
            }
        }
    }
    agree <- vapply(seq_len(n), function(i) {
        mapped <- sort(match_to[a[[i]]])
        length(mapped) == length(b[[i]]) && all(mapped == sort(b[[i]]))
    }, logical(1))
    mean(agree)
}

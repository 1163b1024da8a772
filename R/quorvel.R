# quorvel(): the one call users make. Checks the arguments the native routine would take
# silently or report badly, runs it, and wraps its list in an object of class "quorvel".
# The run keeps the triplet dendrogram, so that update() can cut it again without the
# distances or the clustering.

quorvel <- function(x, r = 2, r_dnn = TRUE, k = 13, n = 2, a = 0.03, s = 0.3, s_dnn = TRUE,
                    t = "cover", dmax = NULL, dmax_dnn = TRUE, m = 5,
                    linkage = c("single", "complete", "average"), ordered = FALSE,
                    rungs = FALSE, thin = "auto", threads = NULL, progress = interactive(),
                    coords = NULL) {
    call <- sys.call()
    if (missing(x)) argument_error("`x` (the points) is missing", call)
    points <- check_points(coordinate_columns(x, coords, call), call)

    check_number(r, "r", call)
    check_flag(r_dnn, "r_dnn", call)
    check_count(k, "k", call)
    check_count(n, "n", call)
    check_number(a, "a", call)
    check_number(s, "s", call)
    check_flag(s_dnn, "s_dnn", call)
    rule <- check_cut(t, call)
    if (!is.null(dmax)) check_number(dmax, "dmax", call)
    check_flag(dmax_dnn, "dmax_dnn", call)
    check_count(m, "m", call)
    linkage <- check_linkage(linkage, missing(linkage), call)
    check_flag(ordered, "ordered", call)
    check_flag(rungs, "rungs", call)
    thin_auto <- check_thin(thin, call)
    check_threads(threads, call)
    check_flag(progress, "progress", call)
    check_ranges(points, r, k, n, a, s, cut_height(t, rule, NULL), dmax, call)
    warn_workload(points, k, n)

    M <- points
    if (ncol(M) == 2L) M <- cbind(M, numeric(nrow(M)))
    coordinates <- .Call(`_quorvel_coordinate_checks`, M)
    if (nzchar(coordinates$scale))
        warning(structure(class = c("quorvel_scale_warning", "quorvel_warning", "warning", "condition"),
                          list(message = sub("^\\[quorvel\\] warning: ", "", coordinates$scale),
                               call = call)))
    native <- with_precision_error(coordinates$precision, call, run_native(
        curves_run(M, as.double(r), r_dnn, as.integer(k), as.integer(n),
              as.double(a), as.double(s), s_dnn, rule, cut_height(t, rule),
              if (is.null(dmax)) 0 else as.double(dmax), dmax_dnn, !is.null(dmax),
              linkage, as.integer(m), ordered, rungs, thin_auto,
              if (thin_auto) 0 else as.double(thin)),
        call, threads, progress))
    native$params$thin <- thin
    new_quorvel(native, points, call, c(native[c("triplets", "merge")], list(ordered = ordered)))
}

# The arguments update() answers by cutting the kept dendrogram again.
recut_arguments <- c("t", "m", "dmax", "dmax_dnn")

update.quorvel <- function(object, ..., evaluate = TRUE) {
    env <- parent.frame()
    extras <- match.call(expand.dots = FALSE)$...
    call <- object$call
    if (length(extras) && (is.null(names(extras)) || any(names(extras) == "")))
        argument_error("every argument to update() must be named", sys.call())
    recut <- length(extras) > 0L && all(names(extras) %in% recut_arguments)
    if (!evaluate || !recut) check_result_call(object, sys.call())
    # a re-cut of a result without its call gives one without a call
    for (name in if (is.call(call)) names(extras)) {
        # NULL removes an argument, as update() does for models
        if (!is.null(extras[[name]])) call[[name]] <- extras[[name]]
        else if (name %in% names(call)) call[[name]] <- NULL
    }
    if (!evaluate) return(call)
    if (!recut) return(eval(call, env))
    check_kept_run(object, sys.call())

    # Values missing from the update keep those of the run.
    p <- object$params
    given <- lapply(extras, eval, env)
    pick <- function(name, old) if (name %in% names(given)) given[[name]] else old
    t <- pick("t", switch(p$rule, given = p$t, cover_at = cover(p$t), p$rule))
    m <- pick("m", p$m)
    dmax <- pick("dmax", if (p$is_dmax) p$dmax else NULL)
    dmax_dnn <- pick("dmax_dnn", p$dmax_dnn)
    rule <- check_cut(t, call)
    check_count(m, "m", call)
    if (!is.null(dmax)) check_number(dmax, "dmax", call)
    check_flag(dmax_dnn, "dmax_dnn", call)

    M <- object$points
    if (ncol(M) == 2L) M <- cbind(M, numeric(nrow(M)))
    # Under automatic thinning only the cover rule thins: a thinned run cut by another rule,
    # or a run of another rule whose cloud the cover rule would thin, is run again.
    thin_real <- if (is.null(p$thin_real)) 0 else p$thin_real  # runs saved before thinning
    if (is.null(p$thin) || identical(p$thin, "auto")) {
        thinned <- thin_real > 0
        decided <- isTRUE(p$rule %in% cover_rules)
        if ((thinned && !rule %in% cover_rules) ||
            (rule %in% cover_rules && !decided &&
             run_native(curves_thick(M, object$triplets, object$merge, object$cdist,
                                     isTRUE(object$ordered)), call))) {
            check_result_call(object, sys.call())
            return(eval(call, env))
        }
    }
    cut <- run_native(
        curves_recut(M, object$triplets, object$merge, object$cdist, rule,
              cut_height(t, rule), if (is.null(dmax)) 0 else as.double(dmax),
              dmax_dnn, !is.null(dmax), as.integer(m), p$dnn_real, isTRUE(object$ordered),
              thin_real),
        call)
    p[names(cut$params)] <- cut$params
    native <- list(labels = cut$labels, params = p, cdist = object$cdist, cover = cut$cover)
    new_quorvel(native, object$points, call,
                list(triplets = object$triplets, merge = object$merge, ordered = isTRUE(object$ordered)))
}

as.hclust.quorvel <- function(x, ...) {
    check_dendrogram_tables(x, sys.call())
    merge <- x$merge
    if (nrow(x$triplets) < 2L)
        stop("as.hclust(): the run formed fewer than two triplets, so there is no dendrogram",
             call. = FALSE)
    structure(list(merge = merge, height = x$cdist, order = leaf_order(merge),
                   labels = NULL, method = x$params$linkage, call = x$call,
                   dist.method = "triplet distance"),
              class = "hclust")
}

# Left-to-right leaves of a merge table, first entry of each row on the left.
leaf_order <- function(merge) {
    rows <- nrow(merge)
    out <- integer(rows + 1L)
    stack <- integer(rows + 1L)
    stack[1L] <- rows
    top <- 1L
    k <- 0L
    while (top > 0L) {
        node <- stack[top]
        top <- top - 1L
        if (node < 0L) {
            k <- k + 1L
            out[k] <- -node
        } else {
            stack[top + 1L] <- merge[node, 2L]
            stack[top + 2L] <- merge[node, 1L]
            top <- top + 2L
        }
    }
    out
}

# Adds to the native list what users reach for: the curves as point indices, noise, overlaps.
new_quorvel <- function(native, points, call, dendrogram) {
    labels <- native$labels
    per_point <- lengths(labels)
    ids <- unlist(labels, use.names = FALSE)
    n_curves <- if (length(ids)) max(ids) else 0L
    rows <- rep.int(seq_along(labels), per_point)
    curves <- unname(split(rows, factor(ids, levels = seq_len(n_curves))))

    params <- native$params
    cdist <- native$cdist
    # Without a jump the jump cut lands on the largest merge height: one cluster.
    no_jump <- identical(params$rule, "jump") && length(cdist) > 0L &&
        identical(params$t_real, cdist[length(cdist)])

    structure(
        list(labels = labels, cluster = cluster_vector(labels), params = params, cdist = cdist,
             curves = curves, n_curves = n_curves,
             noise = which(per_point == 0L), overlaps = which(per_point > 1L),
             points = points, no_jump = no_jump, call = call,
             triplets = dendrogram$triplets, merge = dendrogram$merge,
             ordered = isTRUE(dendrogram$ordered), cover = native$cover),
        class = "quorvel")
}

# ---- argument checks ---------------------------------------------------------------------

# "a" or "an" before a word.
with_article <- function(word) paste(if (grepl("^[aeiou]", word)) "an" else "a", word)

describe <- function(value) {
    if (is.null(value)) return("NULL")
    if (!is.atomic(value)) return(sprintf("an object of class \"%s\"", class(value)[1]))
    if (length(value) != 1L) return(sprintf("%s vector of length %d", with_article(class(value)[1]), length(value)))
    if (is.character(value)) return(sprintf("\"%s\"", value))
    format(value)
}

check_number <- function(value, name, call) {
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value))
        argument_error(sprintf("`%s` must be a single finite number, not %s", name, describe(value)), call)
}

check_count <- function(value, name, call) {
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value != round(value) ||
        value < 1 || value > .Machine$integer.max)
        argument_error(sprintf("`%s` must be a single whole number >= 1, not %s", name, describe(value)), call)
}

cut_rules <- c("cover", "jump")
# the rules whose curves are finished as the cover rule finishes them, and thinned alike
cover_rules <- c("cover", "cover_at")

# The cover rule's finishing of the cut at a height the user gives: t = cover(0.4412) gives
# back the curves of a run that printed "cut at 0.4412". cover() alone is the rule itself.
cover <- function(t) {
    if (missing(t)) return("cover")
    structure(list(t = t), class = "quorvel_cover")
}

print.quorvel_cover <- function(x, ...) {
    cat(sprintf("cover(%s): the cut at %s finished as the cover rule finishes its cut\n",
                format(x$t), format(x$t)))
    invisible(x)
}

# The height a rule cuts at, for the native routines (`none` under an automatic rule).
cut_height <- function(t, rule, none = 0) {
    switch(rule, given = as.double(t), cover_at = as.double(t$t), none)
}

# The rule that cuts: "cover" or "jump" by name, "given" for a number, "cover_at" for
# cover(height). NULL, the old way of asking for an automatic cut, means the default rule.
check_cut <- function(value, call) {
    if (is.null(value)) return("cover")
    if (inherits(value, "quorvel_cover")) {
        h <- value$t
        if (!is.numeric(h) || length(h) != 1L || !is.finite(h) || h < 0)
            argument_error(sprintf("`t`: cover() takes a single finite height >= 0, not %s",
                                   describe(h)), call)
        return("cover_at")
    }
    if (is.character(value) && length(value) == 1L && !is.na(value) && value %in% cut_rules)
        return(value)
    if (is.character(value))
        argument_error(sprintf("`t` must be \"cover\", \"jump\", cover(height) or a single finite number >= 0, not %s",
                               describe(value)), call)
    check_number(value, "t", call)
    "given"
}

# TRUE for automatic thinning; a radius in dNN (0: none) is checked and FALSE returned.
check_thin <- function(value, call) {
    if (identical(value, "auto")) return(TRUE)
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value < 0)
        argument_error(sprintf("`thin` must be \"auto\" or a single finite number >= 0, not %s",
                               describe(value)), call)
    FALSE
}

check_flag <- function(value, name, call) {
    if (!is.logical(value) || length(value) != 1L || is.na(value))
        argument_error(sprintf("`%s` must be TRUE or FALSE, not %s", name, describe(value)), call)
}

linkage_names <- c("single", "complete", "average")

# Exact names only: the native routine would take any other name, a typo included, as average.
check_linkage <- function(value, defaulted, call) {
    if (defaulted) return(linkage_names[1])
    if (!is.character(value) || length(value) != 1L || is.na(value) || !value %in% linkage_names)
        argument_error(sprintf("`linkage` must be one of \"single\", \"complete\" or \"average\", not %s",
                               describe(value)), call)
    value
}

# Points that coincide only because their doubles cannot tell them apart are refused in
# those words (`precision`: the sentence, empty when the coordinates hold the spacing).
with_precision_error <- function(precision, call, expr) {
    tryCatch(expr, quorvel_error = function(e) {
        if (nzchar(precision) && grepl("dNN computed as zero", conditionMessage(e), fixed = TRUE))
            stop(quorvel_condition(sub("^\\[quorvel\\] ", "", precision), call, parent = e))
        stop(e)
    })
}

# Returns the coordinates as a double matrix, columns in the user's order and with the user's
# names (x, y, z where none), rows with the user's row names.
check_points <- function(x, call) {
    if (is.data.frame(x)) {
        # as.matrix() would spread a matrix column over several coordinates
        matrix_cols <- vapply(x, function(col) length(dim(col)) > 1L, logical(1))
        if (any(matrix_cols))
            argument_error(sprintf("`x` has a matrix column (%s); give the matrix itself (x$%s) or its columns as columns of their own (do.call(data.frame, x))",
                                   paste(sprintf("\"%s\" with %d columns", names(x)[matrix_cols],
                                                 vapply(x[matrix_cols], ncol, integer(1))),
                                         collapse = ", "),
                                   names(x)[matrix_cols][1]),
                           call)
        numeric_cols <- vapply(x, is.numeric, logical(1))
        if (!all(numeric_cols))
            argument_error(sprintf("`x` must hold numeric coordinates only; column %s is not numeric",
                                   paste(sprintf("\"%s\"", names(x)[!numeric_cols]), collapse = ", ")),
                           call)
        x <- as.matrix(x)
        if (nrow(x) == 0L) storage.mode(x) <- "double"  # as.matrix() of no rows is logical
    }
    if (!is.matrix(x) || !is.numeric(x))
        argument_error(sprintf("`x` must be a numeric matrix or data frame of coordinates, not %s",
                               if (is.matrix(x)) paste(with_article(typeof(x)), "matrix") else describe(x)),
                       call)
    if (!ncol(x) %in% 2:3)
        argument_error(sprintf("`x` must have 2 (x, y) or 3 (x, y, z) coordinate columns, not %d; select them, e.g. x[, 1:3]",
                               ncol(x)), call)
    bad <- which(rowSums(!is.finite(x)) > 0)
    if (length(bad))
        argument_error(sprintf("`x` has missing or non-finite coordinates in %s %s",
                               if (length(bad) == 1L) "row" else "rows",
                               paste(c(bad[seq_len(min(10L, length(bad)))], if (length(bad) > 10L) "..."),
                                     collapse = ", ")),
                       call)
    storage.mode(x) <- "double"
    colnames(x) <- coordinate_names(x)
    x
}

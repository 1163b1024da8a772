# What update() and as.hclust() read back from a result is checked first: a result edited by
# hand would otherwise give a cut of nonsense (negative heights, NaN points) or, with a merge
# table that is no tree, a walk of it that never ends. Cheap checks only: sizes, ranges and
# the shape of the tree, each refusal in one sentence.

result_error <- function(what, call) {
    stop(quorvel_condition(sprintf("the result's %s; was it edited? Run quorvel() on the points again",
                                   what),
                           call, "quorvel_result_error"))
}

whole_numbers <- function(v) is.numeric(v) && !anyNA(v) && all(v == round(v))

# The triplets, merge table and merge heights of a run: N triplets of the points' rows, an
# (N - 1) x 2 table in which every triplet and every row but the last is merged exactly once
# and a row only merges earlier rows, N - 1 finite heights >= 0 in ascending order.
check_dendrogram_tables <- function(object, call, points = NULL) {
    tr <- object$triplets
    if (!is.matrix(tr) || ncol(tr) != 3L || !whole_numbers(tr))
        result_error("`triplets` is not a matrix of three whole-number columns", call)
    n <- nrow(tr)
    if (!is.null(points) && n > 0L && (min(tr) < 1 || max(tr) > nrow(points)))
        result_error(sprintf("`triplets` name rows outside the %d points", nrow(points)), call)
    rows <- max(n - 1L, 0L)
    merge <- object$merge
    if (!is.matrix(merge) || ncol(merge) != 2L || nrow(merge) != rows || !whole_numbers(merge))
        result_error(sprintf("`merge` is not a %d x 2 matrix of whole numbers for its %d triplets",
                             rows, n), call)
    if (rows > 0L) {
        entries <- c(merge[, 1L], merge[, 2L])
        row_of <- rep(seq_len(rows), 2L)
        leaves <- -entries[entries < 0]
        inner <- entries > 0
        tree <- all(entries != 0) && length(leaves) == n && max(leaves) <= n &&
            !anyDuplicated(leaves) && !anyDuplicated(entries[inner]) &&
            all(entries[inner] < row_of[inner])
        if (!tree)
            result_error("`merge` is not a tree: every triplet and every row but the last must be merged exactly once, a row only with earlier rows",
                         call)
    }
    h <- object$cdist
    if (!is.numeric(h) || length(h) != rows)
        result_error(sprintf("`cdist` is not %d merge heights", rows), call)
    if (rows > 0L && (!all(is.finite(h)) || min(h) < 0 || is.unsorted(h)))
        result_error("`cdist` (the merge heights) must be finite, >= 0 and ascending", call)
}

# Everything a re-cut reads: the points, the tables and the values of the run it takes on.
check_kept_run <- function(object, call) {
    x <- object$points
    if (!is.matrix(x) || !is.numeric(x) || !ncol(x) %in% 2:3 || nrow(x) == 0L)
        result_error("`points` is not a matrix of 2 or 3 coordinate columns", call)
    if (!all(is.finite(x))) result_error("`points` hold missing or non-finite coordinates", call)
    check_dendrogram_tables(object, call, x)
    p <- object$params
    if (!is.list(p)) result_error("`params` is not a list", call)
    finite_at_least_0 <- function(v) is.numeric(v) && length(v) == 1L && is.finite(v) && v >= 0
    if (!finite_at_least_0(p$dnn_real))
        result_error(sprintf("`params$dnn_real` must be a finite number >= 0 (0: not computed), not %s",
                             describe(p$dnn_real)), call)
    if (!is.null(p$thin_real) && !finite_at_least_0(p$thin_real))
        result_error(sprintf("`params$thin_real` must be a finite number >= 0, not %s",
                             describe(p$thin_real)), call)
    if (!is.character(p$rule) || length(p$rule) != 1L ||
        !p$rule %in% c(cut_rules, "given", "cover_at"))
        result_error(sprintf("`params$rule` must be \"cover\", \"cover_at\", \"jump\" or \"given\", not %s",
                             describe(p$rule)), call)
    flag <- function(v) is.logical(v) && length(v) == 1L && !is.na(v)
    if (!flag(p$is_dmax) || !flag(p$dmax_dnn))
        result_error("`params$is_dmax` and `params$dmax_dnn` must be TRUE or FALSE", call)
    if ((p$rule %in% c("given", "cover_at") && !finite_at_least_0(p$t)) || (p$is_dmax && !finite_at_least_0(p$dmax)))
        result_error("`params$t` and `params$dmax` must be finite numbers >= 0 where used", call)
    if (!is.numeric(p$m) || length(p$m) != 1L || !whole_numbers(p$m) || p$m < 1)
        result_error(sprintf("`params$m` must be a whole number >= 1, not %s", describe(p$m)), call)
}

# update() runs the call again for arguments other than the cut's: it needs one.
check_result_call <- function(object, call) {
    if (!is.call(object$call))
        result_error(sprintf("`call` is %s, not the call of the run, so update() cannot run it again; call quorvel() with the arguments instead",
                             describe(object$call)), call)
}

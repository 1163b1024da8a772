# What a "quorvel" result says about itself: print (short), summary (curve table and the
# parameters given and used) and as.data.frame (one row per point).

num <- function(v) format(v, digits = 4)

# A length as given, with its absolute value when it was given in units of dNN.
length_given <- function(given, relative, used) {
    if (relative) sprintf("%s dNN (%s)", num(given), num(used)) else num(given)
}

cut_text <- function(p, tracks = FALSE) {
    if (!p$tauto) return(num(p$t))
    rule <- sprintf("chosen by the %s rule", p$rule)
    if (is.nan(p$t_real)) return(sprintf("%s (no triplets to cut)", rule))
    sprintf("%s (cut at %s%s)", rule, num(p$t_real),
            if (isTRUE(tracks)) ", its pieces followed as tracks" else "")
}

gap_text <- function(p) {
    if (!p$is_dmax) return(if (identical(p$rule, "cover")) "at 12x each curve's median spacing" else "off")
    length_given(p$dmax, p$dmax_dnn, p$dmax_real)
}

# Advice shared by print and summary, for the two outcomes that puzzle users most.
advice <- function(object) {
    p <- object$params
    if (object$no_jump)
        return(c("The automatic cut found no jump in the merge heights and kept all triplets in one cluster.",
                 "If the cloud holds several curves, look at plot(result, which = \"heights\") and pass",
                 "an explicit cut distance t below the heights that join them: quorvel(x, t = ...)."))
    if (length(object$cdist) == 0L && is.nan(p$t_real))
        return("No triplets were formed: no point has two neighbours nearly in line with it. Try a larger a or k.")
    if (identical(p$rule, "cover") && object$n_curves == 0L && length(object$cdist) > 0L) {
        if (any(object$cover$coverage > 0))
            return(c("The cover rule found pieces that look like single curves, but none describes its points",
                     "shorter than noise does (as points of noise that line up by chance), so all are noise.",
                     "If the cloud holds curves, try update(result, t = \"jump\") or an explicit cut distance t."))
        return(c("The cover rule found no piece that looks like a single curve at any cut it tried.",
                 "Try update(result, t = \"jump\") or an explicit cut distance t."))
    }
    character(0)
}

thinned <- function(p) isTRUE(p$thin_real > 0)

thin_given <- function(p) {
    if (is.null(p$thin) || identical(p$thin, "auto")) return("auto")
    paste(num(p$thin), "dNN")
}

dims_text <- function(object) sprintf("%d-D", ncol(object$points))

count_text <- function(n, what) sprintf("%d %s%s", n, what, if (n == 1L) "" else "s")

print.quorvel <- function(x, ...) {
    p <- x$params
    cat(sprintf("quorvel: %s among %s (%s)\n", count_text(x$n_curves, "curve"),
                count_text(length(x$labels), "point"), dims_text(x)))
    if (x$n_curves > 0L) {
        sizes <- paste0(seq_len(x$n_curves), ": ", lengths(x$curves), collapse = ", ")
        cat(strwrap(paste("points per curve:", sizes), indent = 2, exdent = 4), sep = "\n")
    }
    cat(sprintf("  noise: %s; on several curves: %s\n",
                count_text(length(x$noise), "point"), count_text(length(x$overlaps), "point")))
    if (thinned(p))
        cat(strwrap(sprintf("thinned to %d of %d points, one within each %s: every point takes the curves of the kept point that stands for it",
                            as.integer(p$kept), length(x$labels), num(p$thin_real)),
                    indent = 2, exdent = 4), sep = "\n")
    cat(sprintf("  r = %s, s = %s, k = %d, n = %d, a = %s, m = %d\n",
                length_given(p$r, p$r_dnn, p$r_real), length_given(p$s, p$s_dnn, p$s_real),
                p$k, p$n, num(p$a), p$m))
    cat(sprintf("  t = %s, linkage %s, gap splitting %s, dNN = %s\n",
                cut_text(p, x$cover$tracks), p$linkage, gap_text(p),
                if (p$dnn_real > 0) num(p$dnn_real) else "not computed"))
    note <- advice(x)
    if (length(note)) writeLines(c(paste("  Note:", note[1]), if (length(note) > 1L) paste(" ", note[-1])))
    invisible(x)
}

summary.quorvel <- function(object, ...) {
    p <- object$params
    shared <- vapply(object$curves, function(rows) sum(lengths(object$labels[rows]) > 1L), integer(1))
    curves <- data.frame(curve = seq_len(object$n_curves),
                         points = lengths(object$curves),
                         shared = shared)
    dash <- "-"
    rungs <- if (isTRUE(p$rungs)) "kept" else "skipped"
    parameters <- data.frame(
        parameter = c("r", "s", "k", "n", "a", "rungs", "t", "dmax", "m", "linkage", "thin", "dNN"),
        given = c(if (p$r_dnn) paste(num(p$r), "dNN") else num(p$r),
                  if (p$s_dnn) paste(num(p$s), "dNN") else num(p$s),
                  p$k, p$n, num(p$a), rungs,
                  if (p$tauto) p$rule else num(p$t),
                  if (!p$is_dmax) (if (identical(p$rule, "cover")) "per curve" else "off")
                  else if (p$dmax_dnn) paste(num(p$dmax), "dNN") else num(p$dmax),
                  p$m, p$linkage, thin_given(p), dash),
        used = c(num(p$r_real), num(p$s_real), p$k, p$n, num(p$a), rungs,
                 if (is.nan(p$t_real)) dash
                 else paste0(num(p$t_real), if (isTRUE(object$cover$tracks)) " (tracks)" else ""),
                 if (p$is_dmax) num(p$dmax_real) else dash,
                 p$m, p$linkage,
                 if (thinned(p)) sprintf("%s (%d kept)", num(p$thin_real), as.integer(p$kept)) else dash,
                 if (p$dnn_real > 0) num(p$dnn_real) else dash),
        stringsAsFactors = FALSE)
    structure(list(n_points = length(object$labels), dims = ncol(object$points),
                   n_curves = object$n_curves, curves = curves,
                   noise = length(object$noise), overlaps = length(object$overlaps),
                   parameters = parameters, merges = length(object$cdist),
                   advice = advice(object)),
              class = "summary.quorvel")
}

print.summary.quorvel <- function(x, ...) {
    cat(sprintf("quorvel: %s among %s (%d-D), %d noise, %d on several curves\n\n",
                count_text(x$n_curves, "curve"), count_text(x$n_points, "point"), x$dims,
                x$noise, x$overlaps))
    if (x$n_curves > 0L) {
        cat("Curves (shared: points that lie on other curves too):\n")
        print(x$curves, row.names = FALSE)
        cat("\n")
    }
    cat(sprintf("Parameters (%d merges in the triplet dendrogram):\n", x$merges))
    print(x$parameters, row.names = FALSE, right = FALSE)
    if (length(x$advice)) writeLines(c("", paste("Note:", x$advice[1]), x$advice[-1]))
    invisible(x)
}

as.data.frame.quorvel <- function(x, row.names = NULL, optional = FALSE, ...) {
    per_point <- lengths(x$labels)
    out <- data.frame(x$points,
                      curve = cluster_vector(x$labels),
                      curves = vapply(x$labels, paste, character(1), collapse = ";"),
                      noise = per_point == 0L,
                      overlap = per_point > 1L,
                      check.names = FALSE, stringsAsFactors = FALSE)
    # A coordinate column may already carry one of the names added here.
    names(out) <- make.unique(names(out))
    if (!is.null(row.names)) row.names(out) <- row.names
    out
}

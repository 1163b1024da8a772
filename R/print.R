# What a "quorvel" result says about itself: print (short), summary (curve table and the
# parameters given and used) and as.data.frame (one row per point).

num <- function(v) format(v, digits = 4)

# A length as given, with its absolute value when it was given in units of dNN.
length_given <- function(given, relative, used) {
    if (relative) sprintf("%s dNN (%s)", num(given), num(used)) else num(given)
}

cut_text <- function(p, tracks = FALSE) {
    if (isTRUE(p$sparse)) return("chosen per branch of the short curves' dendrogram")
    followed <- if (isTRUE(tracks)) ", its pieces followed as tracks" else ""
    if (identical(p$rule, "cover_at"))
        return(sprintf("%s, finished as the cover rule finishes its cut%s", num(p$t), followed))
    if (!p$tauto) return(num(p$t))
    rule <- sprintf("chosen by the %s rule", p$rule)
    if (is.nan(p$t_real)) return(sprintf("%s (no triplets to cut)", rule))
    sprintf("%s (%s%s)", rule, keep(paste("cut at", num(p$t_real))), followed)
}

# How to get the printed curves again: a number only cuts; the cover rule also finishes the
# pieces of its cut, and cover() does that at a height of one's own.
reproduce_text <- function(p) {
    if (!identical(p$rule, "cover") || !is.finite(p$t_real)) return(character(0))
    sprintf("the same curves again: t = cover(%s); a plain t = %s only cuts there",
            num(p$t_real), num(p$t_real))
}

# Lines of at most `width` columns, indented as print lays them out; `\001` stands for a
# space no line may break at ("1: 163", "k = 13").
wrapped <- function(text, width = 80L, indent = 2, exdent = 4) {
    words <- strsplit(keep_code(text), " ", fixed = TRUE)[[1]]
    words <- gsub("\001", " ", words[nzchar(words)], fixed = TRUE)
    lines <- character(0)
    line <- ""
    for (word in words) {
        pad <- strrep(" ", if (length(lines)) exdent else indent)
        if (nzchar(line) && nchar(pad) + nchar(line) + 1L + nchar(word) > width) {
            lines <- c(lines, paste0(pad, line))
            line <- word
        } else {
            line <- if (nzchar(line)) paste(line, word) else word
        }
    }
    c(lines, paste0(strrep(" ", if (length(lines)) exdent else indent), line))
}

keep <- function(text) gsub(" ", "\001", text, fixed = TRUE)

# Calls in a text, as `plot(result, which = "heights")`, stay on one line.
keep_code <- function(text) {
    calls <- gregexpr("[A-Za-z_.]+\\([^()]*\\)", text)
    regmatches(text, calls) <- lapply(regmatches(text, calls), keep)
    text
}

# Every curve's size where they are few; counts by size (decades) where they are many.
sizes_text <- function(sizes) {
    if (length(sizes) <= 12L)
        return(paste("points per curve:", paste(keep(paste0(seq_along(sizes), ": ", sizes)),
                                                collapse = ", ")))
    decade <- floor(log10(sizes))
    counts <- table(factor(decade, levels = sort(unique(decade))))
    bins <- vapply(as.integer(names(counts)), function(d)
        if (d == 0) "1-9" else sprintf("%d-%d", 10^d, 10^(d + 1) - 1), character(1))
    paste0("points per curve: ", keep(sprintf("%d to %d", min(sizes), max(sizes))),
           keep(sprintf(" (median %s)", num(stats::median(sizes)))), "; curves by size: ",
           paste(keep(paste0(bins, ": ", as.integer(counts))), collapse = ", "))
}

gap_text <- function(p) {
    if (!p$is_dmax) return(if (isTRUE(p$rule %in% cover_rules)) "at 12x each curve's median spacing" else "off")
    length_given(p$dmax, p$dmax_dnn, p$dmax_real)
}

# Advice shared by print and summary, for the outcomes that puzzle users most; lines short
# enough for 80 columns behind "  Note: ".
advice <- function(object) {
    p <- object$params
    if (object$no_jump)
        return(c("The automatic cut found no jump in the merge heights and kept all",
                 "triplets in one cluster. If the cloud holds several curves, look at",
                 "plot(result, which = \"heights\") and pass an explicit cut distance t",
                 "below the heights that join them: quorvel(x, t = ...)."))
    if (length(object$cdist) == 0L && is.nan(p$t_real))
        return(c("No triplets were formed: no point has two neighbours nearly in line",
                 "with it. Try a larger a or k."))
    if (isTRUE(p$rule %in% cover_rules) && object$n_curves == 0L && length(object$cdist) > 0L) {
        if (any(object$cover$coverage > 0))
            return(c("The cover rule found pieces that look like single curves,",
                     "but none describes its points shorter than noise does (as points of",
                     "noise that line up by chance), so all are noise. If the cloud holds",
                     "curves, try update(result, t = \"jump\") or an explicit cut distance t."))
        return(c("The cover rule found no piece that looks like a single curve at any",
                 "cut it tried. Try update(result, t = \"jump\") or an explicit cut distance t."))
    }
    character(0)
}

thinned <- function(p) isTRUE(p$thin_real > 0)

# Where the default took the short curves sampled sparsely along instead of the cover rule's.
sparse_text <- paste(
    "short curves: the cover rule's curves mostly failed its own test of a single curve, so",
    "these are the clusters that persist in a dendrogram of triplets reaching along sparsely",
    "sampled curves (160 neighbours ranked by chance, a = 0.3, s = 2 dNN, no smoothing)")

# Whether exact duplicates were merged for the work (runs saved before that have no count).
merged <- function(p, x) !is.null(p$distinct) && isTRUE(p$distinct < length(x$labels))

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
    if (x$n_curves > 0L) cat(wrapped(sizes_text(lengths(x$curves))), sep = "\n")
    cat(sprintf("  noise: %s; on several curves: %s\n",
                count_text(length(x$noise), "point"), count_text(length(x$overlaps), "point")))
    if (merged(p, x))
        cat(wrapped(sprintf("duplicates: the %d points lie at %d distinct places, found once each: every copy takes the curves of its place",
                            length(x$labels), as.integer(p$distinct))), sep = "\n")
    if (thinned(p))
        cat(wrapped(sprintf("thinned to %d of %d %s, one within each %s: every point takes the curves of the kept point that stands for it",
                            as.integer(p$kept), if (merged(p, x)) as.integer(p$distinct) else length(x$labels),
                            if (merged(p, x)) "places" else "points", num(p$thin_real))), sep = "\n")
    cat(wrapped(paste(keep(c(sprintf("r = %s,", length_given(p$r, p$r_dnn, p$r_real)),
                             sprintf("s = %s,", length_given(p$s, p$s_dnn, p$s_real)),
                             sprintf("k = %d,", p$k), sprintf("n = %d,", p$n),
                             sprintf("a = %s,", num(p$a)), sprintf("m = %d", p$m))),
                      collapse = " ")), sep = "\n")
    cat(wrapped(sprintf("t = %s, %s, %s, %s", cut_text(p, x$cover$tracks),
                        keep(paste("linkage", p$linkage)), keep(paste("gap splitting", gap_text(p))),
                        keep(paste("dNN =", if (p$dnn_real > 0) num(p$dnn_real) else "not computed")))),
        sep = "\n")
    if (isTRUE(p$sparse)) cat(wrapped(sparse_text), sep = "\n")
    again <- reproduce_text(p)
    if (length(again)) cat(wrapped(again), sep = "\n")
    note <- advice(x)
    if (length(note)) cat(paste0(c("  Note: ", rep("    ", length(note) - 1L)), note), sep = "\n")
    invisible(x)
}

summary.quorvel <- function(object, ...) {
    p <- object$params
    curves <- curves(object)[c("curve", "points", "shared", "length", "shape", "closed")]
    curves$length <- signif(curves$length, 4)
    dash <- "-"
    rungs <- if (isTRUE(p$rungs)) "kept" else "skipped"
    parameters <- data.frame(
        parameter = c("r", "s", "k", "n", "a", "rungs", "t", "dmax", "m", "linkage", "thin", "dNN"),
        given = c(if (p$r_dnn) paste(num(p$r), "dNN") else num(p$r),
                  if (p$s_dnn) paste(num(p$s), "dNN") else num(p$s),
                  p$k, p$n, num(p$a), rungs,
                  if (p$tauto) p$rule else if (identical(p$rule, "cover_at")) sprintf("cover(%s)", num(p$t))
                  else num(p$t),
                  if (!p$is_dmax) (if (isTRUE(p$rule %in% cover_rules)) "per curve" else "off")
                  else if (p$dmax_dnn) paste(num(p$dmax), "dNN") else num(p$dmax),
                  p$m, p$linkage, thin_given(p), dash),
        used = c(num(p$r_real), num(p$s_real), p$k, p$n, num(p$a), rungs,
                 if (isTRUE(p$sparse)) "per branch (short curves)"
                 else if (is.nan(p$t_real)) dash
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
                   reproduce = reproduce_text(p), advice = advice(object)),
              class = "summary.quorvel")
}

print.summary.quorvel <- function(x, ...) {
    cat(sprintf("quorvel: %s among %s (%d-D), %d noise, %d on several curves\n\n",
                count_text(x$n_curves, "curve"), count_text(x$n_points, "point"), x$dims,
                x$noise, x$overlaps))
    if (x$n_curves > 0L) {
        cat("Curves (shared: points that lie on other curves too; curves() gives their fits):\n")
        print(x$curves, row.names = FALSE)
        cat("\n")
    }
    cat(sprintf("Parameters (%d merges in the triplet dendrogram):\n", x$merges))
    print(x$parameters, row.names = FALSE, right = FALSE)
    if (length(x$reproduce))
        cat("", wrapped(paste0(toupper(substring(x$reproduce, 1, 1)), substring(x$reproduce, 2), "."),
                        indent = 0, exdent = 2), sep = "\n")
    if (length(x$advice))
        cat("", paste0(c("Note: ", rep("  ", length(x$advice) - 1L)), x$advice), sep = "\n")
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

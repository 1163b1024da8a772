# Includes point down: no two units of src/ (a header and its source counted as one) and no two
# folders of it include each other, directly or through others. Prints every cycle and fails on
# any. Run from the repository root: Rscript tools/check-includes.R [src]
args <- commandArgs(trailingOnly = TRUE)
root <- if (length(args)) args[1] else "src"

files <- list.files(root, pattern = "\\.(h|hpp|cpp)$", recursive = TRUE)
unit <- function(p) sub("\\.(h|hpp|cpp)$", "", p)
folder <- function(u) ifelse(grepl("/", u), sub("/.*$", "", u), ".")

# Quoted includes, resolved against the tree's root first and then the file's own folder.
edges <- do.call(rbind, lapply(files, function(f) {
    text <- readLines(file.path(root, f), warn = FALSE)
    inc <- sub('^\\s*#\\s*include\\s+"([^"]+)".*$', "\\1",
               grep('^\\s*#\\s*include\\s+"', text, value = TRUE))
    to <- vapply(inc, function(i) {
        local <- file.path(dirname(f), i)
        local <- sub("^\\./", "", local)
        if (i %in% files) i else if (local %in% files) local else NA_character_
    }, "")
    to <- to[!is.na(to)]
    if (!length(to)) return(NULL)
    data.frame(from = unit(f), to = unit(to), stringsAsFactors = FALSE)
}))
edges <- unique(edges[edges$from != edges$to, ])

# Strongly connected components of more than one node (Tarjan's algorithm).
cycles <- function(from, to) {
    nodes <- sort(unique(c(from, to)))
    succ <- split(to, factor(from, levels = nodes))
    index <- low <- stats::setNames(rep(NA_integer_, length(nodes)), nodes)
    on <- stats::setNames(rep(FALSE, length(nodes)), nodes)
    stack <- character(0)
    counter <- 0L
    found <- list()
    visit <- function(v) {
        counter <<- counter + 1L
        index[v] <<- low[v] <<- counter
        stack <<- c(stack, v)
        on[v] <<- TRUE
        for (w in succ[[v]]) {
            if (is.na(index[w])) {
                visit(w)
                low[v] <<- min(low[v], low[w])
            } else if (on[w]) {
                low[v] <<- min(low[v], index[w])
            }
        }
        if (low[v] == index[v]) {
            at <- match(v, stack)
            comp <- stack[at:length(stack)]
            stack <<- stack[seq_len(at - 1L)]
            on[comp] <<- FALSE
            if (length(comp) > 1L) found[[length(found) + 1L]] <<- sort(comp)
        }
    }
    for (v in nodes) if (is.na(index[v])) visit(v)
    found
}

unit_cycles <- cycles(edges$from, edges$to)
across <- edges[folder(edges$from) != folder(edges$to), ]
folder_cycles <- cycles(folder(across$from), folder(across$to))
for (c in unit_cycles) cat("units include each other:", paste(c, collapse = " <-> "), "\n")
for (c in folder_cycles) cat("folders include each other:", paste(c, collapse = " <-> "), "\n")
if (length(unit_cycles) || length(folder_cycles)) quit(status = 1)
cat(sprintf("%d units of %s: every include points down\n", length(unique(unit(files))), root))

# Times R's stats::hclust and quorvel's hclust_fast on the same distance matrices and prints
# how many times faster hclust_fast is. Usage: Rscript tools/bench-hclust.R [build dir]
#
# For each size the matrix is built once from random points with a fixed seed and timed
# with stats::hclust while already built; it is then written with writeBin and the C++
# benchmark (bench_hclust) clusters exactly those doubles. Both sides report CPU time of
# the clustering alone.

args <- commandArgs(trailingOnly = TRUE)
build <- if (length(args) >= 1) args[[1]] else "build"
bench <- normalizePath(file.path(build, "bench_hclust"), mustWork = FALSE)
if (!file.exists(bench)) stop("bench-hclust.R: ", bench, " is missing; build the benchmarks first")

sizes <- c(2000L, 5000L, 10000L)
methods <- c("single", "complete", "average")

work <- tempfile("bench-hclust-")
dir.create(work)
on.exit(unlink(work, recursive = TRUE), add = TRUE)

cpu_seconds <- function(expr) {
    t <- system.time(expr, gcFirst = TRUE)
    t[["user.self"]] + t[["sys.self"]]
}

reference <- character()
for (n in sizes) {
    set.seed(n)
    d <- stats::dist(matrix(stats::runif(2 * n), ncol = 2))
    file <- file.path(work, sprintf("dist_%d.bin", n))
    writeBin(as.vector(d), file)
    repeats <- if (n <= 2000L) 5L else if (n <= 5000L) 2L else 1L
    seconds <- vapply(methods, function(m) {
        min(replicate(repeats, cpu_seconds(stats::hclust(d, method = m))))
    }, numeric(1))
    reference <- c(reference, paste(n, file, paste(sprintf("%.6f", seconds), collapse = " ")))
    rm(d)
    invisible(gc())
}
reference_file <- file.path(work, "reference.txt")
writeLines(reference, reference_file)

csv <- file.path(work, "bench.csv")
status <- system2(bench, c(paste0("--hclust_reference=", reference_file),
                           "--benchmark_counters_tabular=true",
                           paste0("--benchmark_out=", csv), "--benchmark_out_format=csv"))
if (status != 0) stop("bench-hclust.R: bench_hclust failed")

# Google Benchmark writes a context header before the table
lines <- readLines(csv)
table <- utils::read.csv(text = lines[grep("^name,", lines):length(lines)])
parts <- do.call(rbind, strsplit(table$name, "/", fixed = TRUE))
summary <- data.frame(
    n = as.integer(parts[, 3]),
    method = parts[, 2],
    stats_hclust_ns_per_pair = round(table$R_ns_per_pair, 1),
    hclust_fast_ns_per_pair = round(table$ns_per_pair, 2),
    times_faster = round(table$times_faster, 1))
cat("\nhclust_fast next to stats::hclust (CPU time of the clustering alone)\n")
print(summary, row.names = FALSE)

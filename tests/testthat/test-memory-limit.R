# A distance matrix the machine cannot hold is refused before any of it is allocated, with
# the memory it would need, instead of the system killing R part-way.

mem_available_bytes <- function() {
    if (!file.exists("/proc/meminfo")) return(NA_real_)
    line <- grep("^MemAvailable:", readLines("/proc/meminfo"), value = TRUE)
    if (length(line) != 1) return(NA_real_)
    as.numeric(gsub("[^0-9]", "", line)) * 1024
}

test_that("complete linkage on a cloud too large for the memory is refused with the figures", {
    skip_on_cran()
    # 60,000 points on long lines: about 120,000 triplets, a 57 GB matrix
    available <- mem_available_bytes()
    skip_if(is.na(available) || available > 40e9, "this machine could try to hold the matrix")
    set.seed(2)
    u <- runif(60000, 0, 1000)
    x <- cbind(u, (seq_along(u) %% 6) * 50 + rnorm(60000, sd = 0.01))
    expect_error(quorvel::quorvel(x, linkage = "complete"), class = "quorvel_error",
                 "^clustering [0-9]+ triplets with complete linkage needs [0-9.]+ GB for the distance matrix; this machine has [0-9.]+ GB available$")
})

# Runs `code` in a child R process whose address space is capped at `kib` (ulimit -v) and
# returns what it printed.
run_capped <- function(code, kib) {
    script <- tempfile(fileext = ".R")
    on.exit(unlink(script))
    writeLines(code, script)
    rscript <- file.path(R.home("bin"), "Rscript")
    libs <- paste(normalizePath(.libPaths()), collapse = ":")
    command <- sprintf("ulimit -v %d && R_LIBS=%s %s %s 2>&1", kib, shQuote(libs), shQuote(rscript),
                       shQuote(script))
    suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE))
}

test_that("the refusal honours the process's address-space limit (ulimit -v)", {
    skip_on_cran()
    skip_if(Sys.which("bash") == "", "needs bash for ulimit")
    # n = k = 40 on the crossing lines: about 12,800 triplets, a 650 MB matrix the machine
    # could hold but the process may not
    out <- run_capped(c(
        "x <- read.csv(system.file('extdata', 'crossing-lines.csv', package = 'quorvel'))",
        "r <- tryCatch(quorvel::quorvel(x, n = 40, k = 40, linkage = 'complete'),",
        "              error = function(e) cat('ERROR:', conditionMessage(e), '\\n'))"),
        kib = 600000)
    expect_match(paste(out, collapse = "\n"),
                 "ERROR: clustering [0-9]+ triplets with complete linkage needs [0-9.]+ MB for the distance matrix; the address-space limit \\(ulimit -v\\) leaves [0-9.]+ MB available")
})

test_that("an allocation that fails all the same is reported in one sentence, not as std::bad_alloc", {
    skip_on_cran()
    skip_if(Sys.which("bash") == "", "needs bash for ulimit")
    # a million points leave no room for the copies the call makes under a 300 MB cap
    out <- run_capped(c(
        "set.seed(1)",
        "x <- cbind(runif(1e6), runif(1e6))",
        "r <- tryCatch(quorvel::quorvel(x), error = function(e) cat('ERROR:', conditionMessage(e), '\\n'))"),
        kib = 300000)
    expect_match(paste(out, collapse = "\n"),
                 "ERROR: out of memory while [a-z ]+ 1000000 points[^\n]*\n?$")
})

test_that("threads the limit leaves no room for are not started: fewer run, with a note", {
    skip_on_cran()
    skip_if(Sys.which("bash") == "", "needs bash for ulimit")
    # the matrix (about 135 MB) fits under 400 MB, a stack and an arena for each of many
    # threads do not: the OpenMP runtime ended the process creating them. (With 5,000 points
    # the matrix took 211 MB of the 215 the limit left, and a slightly larger library failed.)
    out <- run_capped(c(
        "set.seed(4)",
        "u <- runif(4000, 0, 100)",
        "x <- cbind(u, (seq_along(u) %% 4) * 10 + rnorm(4000, sd = 0.3))",
        "r <- withCallingHandlers(quorvel::quorvel(x, linkage = 'complete', threads = 8),",
        "    quorvel_threads_message = function(m) cat('NOTE:', conditionMessage(m)))",
        "cat('CURVES:', r$n_curves, '\\n')"),
        kib = 409600)
    out <- paste(out, collapse = "\n")
    expect_match(out, "NOTE: running on [1-7] of 8 threads: the address-space limit \\(ulimit -v\\) leaves [0-9.]+ MB and each thread needs about [0-9.]+ MB")
    expect_match(out, "CURVES: 4")
})

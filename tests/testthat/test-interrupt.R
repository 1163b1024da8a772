# A long call stops soon after the user's interrupt, gives its memory back, and the session
# goes on: checked in a child R process that receives a real SIGINT.

test_that("an interrupted call stops within a second, frees its matrix, and the next call works", {
    skip_on_cran()
    skip_on_os("windows")
    dir <- tempfile("interrupt-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    started <- file.path(dir, "started")
    script <- file.path(dir, "child.R")
    # 8,000 scattered points: about 16,000 triplets, a 1 GB matrix under complete linkage
    # and several seconds of work on two cores
    writeLines(c(
        "set.seed(1)",
        "x <- cbind(runif(8000, 0, 100), runif(8000, 0, 100))",
        sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(started)),
        "outcome <- tryCatch({ quorvel::quorvel(x, linkage = 'complete'); 'finished' },",
        "                    interrupt = function(e) 'interrupted')",
        "cat('STOPPED', format(as.numeric(Sys.time()), digits = 15), outcome, '\\n')",
        "rss <- grep('^VmRSS', readLines('/proc/self/status'), value = TRUE)",
        "cat('RSS_KB', gsub('[^0-9]', '', rss), '\\n')",
        "small <- quorvel::quorvel(x[1:500, ])",
        "cat('OK', length(small$labels), '\\n')"), script)
    output <- file.path(dir, "output")
    libs <- paste(.libPaths(), collapse = .Platform$path.sep)
    system2(file.path(R.home("bin"), "Rscript"), shQuote(script), stdout = output, stderr = output,
            wait = FALSE, env = paste0("R_LIBS=", shQuote(libs)))

    deadline <- Sys.time() + 30
    while (!file.exists(started) || length(readLines(started, warn = FALSE)) == 0) {
        if (Sys.time() > deadline) fail("the child R process did not start")
        Sys.sleep(0.05)
    }
    pid <- as.integer(readLines(started))
    Sys.sleep(1)  # well into the matrix or the clustering, however many cores
    sent <- as.numeric(Sys.time())
    tools::pskill(pid, tools::SIGINT)
    while (!any(grepl("^OK", readLines(output, warn = FALSE)))) {
        if (Sys.time() > deadline) break
        Sys.sleep(0.05)
    }
    lines <- readLines(output, warn = FALSE)
    stopped <- strsplit(grep("^STOPPED", lines, value = TRUE), " ")[[1]]
    expect_identical(stopped[3], "interrupted", label = paste(lines, collapse = "\n"))
    expect_lt(as.numeric(stopped[2]) - sent, 1)
    rss_kb <- as.numeric(strsplit(grep("^RSS_KB", lines, value = TRUE), " ")[[1]][2])
    expect_lt(rss_kb, 400 * 1024)
    expect_true(any(lines == "OK 500 "), label = paste(lines, collapse = "\n"))
})

# Runs `code` (lines of R) in a child R process that writes "STARTED" to its output first, sends
# it SIGINT `delay` seconds after that, and gives back its output lines and the time sent.
interrupt_child <- function(code, delay) {
    dir <- tempfile("interrupt-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    started <- file.path(dir, "started")
    script <- file.path(dir, "child.R")
    writeLines(c(code[-length(code)],
                 sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(started)),
                 code[length(code)]), script)
    output <- file.path(dir, "output")
    libs <- paste(.libPaths(), collapse = .Platform$path.sep)
    system2(file.path(R.home("bin"), "Rscript"), shQuote(script), stdout = output, stderr = output,
            wait = FALSE, env = paste0("R_LIBS=", shQuote(libs)))
    deadline <- Sys.time() + 60
    while (!file.exists(started) || length(readLines(started, warn = FALSE)) == 0) {
        if (Sys.time() > deadline) stop("the child R process did not start")
        Sys.sleep(0.05)
    }
    pid <- as.integer(readLines(started))
    Sys.sleep(delay)
    sent <- as.numeric(Sys.time())
    tools::pskill(pid, tools::SIGINT)
    while (!any(grepl("^DONE", readLines(output, warn = FALSE)))) {
        if (Sys.time() > deadline) break
        Sys.sleep(0.05)
    }
    list(lines = readLines(output, warn = FALSE), sent = sent)
}

test_that("the curve finder stops within a second, in a fresh call and in update()", {
    skip_on_cran()
    skip_on_os("windows")
    # 20,000 points in a cube: a quick dendrogram, then seconds of the cover rule's finishing
    setup <- c("set.seed(1)", "x <- matrix(runif(60000), ncol = 3)",
               "r <- quorvel::quorvel(x, t = 0.5, threads = 2)")
    stopped <- function(call) c(
        sprintf("outcome <- tryCatch({ %s; 'finished' }, interrupt = function(e) 'interrupted')", call),
        "cat('STOPPED', format(as.numeric(Sys.time()), digits = 15), outcome, '\\n')",
        "cat('DONE', length(quorvel::quorvel(x[1:300, ], threads = 2)$labels), '\\n')")
    for (call in c("quorvel::quorvel(x, threads = 2)", "update(r, t = 'cover')")) {
        child <- interrupt_child(c(setup, paste(stopped(call), collapse = "\n")), delay = 2.5)
        result <- strsplit(grep("^STOPPED", child$lines, value = TRUE), " ")[[1]]
        what <- paste(c(call, child$lines), collapse = "\n")
        expect_identical(result[3], "interrupted", label = what)
        expect_lt(as.numeric(result[2]) - child$sent, 1)
        expect_true(any(child$lines == "DONE 300 "), label = what)
    }
})

# The clustering uses every core through OpenMP. A process forked after that (as
# parallel::mclapply forks) cannot start threads of its own; its calls must still finish,
# with the same labels. Run in a child R process with a time limit, since the failure is a
# hang.

test_that("calls in forked children finish after the parent has used its threads", {
    skip_on_cran()
    skip_on_os("windows")
    script <- tempfile(fileext = ".R")
    on.exit(unlink(script))
    writeLines(c(
        "set.seed(3)",
        "x <- cbind(runif(3000, 0, 100), runif(3000, 0, 100))",
        "expected <- lapply(c('single', 'complete'), function(l) quorvel::quorvel(x, linkage = l)$labels)",
        "got <- parallel::mclapply(c('single', 'complete'),",
        "                          function(l) quorvel::quorvel(x, linkage = l)$labels, mc.cores = 2)",
        "cat(if (identical(got, expected)) 'SAME' else 'DIFFERENT', '\\n')"), script)
    libs <- paste(.libPaths(), collapse = .Platform$path.sep)
    out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), shQuote(script),
                                    stdout = TRUE, stderr = TRUE, timeout = 120,
                                    env = paste0("R_LIBS=", shQuote(libs))))
    expect_true(any(grepl("^SAME", out)), label = paste(out, collapse = "\n"))
})

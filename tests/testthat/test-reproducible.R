# The same input gives bit-identical results: call after call, in fresh R processes with
# one or two OpenMP threads, and in the command-line tool.

sample_points <- function(name) {
    as.matrix(read.csv(system.file("extdata", name, package = "quorvel", mustWork = TRUE)))
}

# The native list for each linkage, with the front end's defaults and gap splitting on.
native_runs <- function(points) {
    lapply(c(single = "single", complete = "complete", average = "average"), function(linkage) {
        result <- quorvel::quorvel(points, linkage = linkage, dmax = 3)
        result[c("labels", "params", "cdist")]
    })
}

test_that("repeated calls give identical lists", {
    for (name in c("crossing-lines.csv", "helices.csv")) {
        points <- sample_points(name)
        first <- native_runs(points)
        expect_gte(max(unlist(first$single$labels)), 2L)
        expect_identical(native_runs(points), first, label = name)
    }
})

test_that("fresh R processes with one or two threads give the same bits", {
    skip_on_cran()
    points <- sample_points("helices.csv")
    expected <- native_runs(points)
    dir <- tempfile("reproducible-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    input <- file.path(dir, "points.rds")
    saveRDS(points, input)
    script <- file.path(dir, "run.R")
    libs <- paste(.libPaths(), collapse = .Platform$path.sep)
    for (threads in c(1, 2)) {
        output <- file.path(dir, sprintf("threads-%d.rds", threads))
        writeLines(c(
            paste("native_runs <-", paste(deparse(native_runs), collapse = "\n")),
            sprintf("saveRDS(native_runs(readRDS(%s)), %s)", deparse(input), deparse(output))), script)
        log <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), shQuote(script),
                                        stdout = TRUE, stderr = TRUE,
                                        env = c(paste0("R_LIBS=", shQuote(libs)),
                                                paste0("OMP_NUM_THREADS=", threads))))
        expect_null(attr(log, "status"), label = paste(log, collapse = "\n"))
        expect_identical(readRDS(output), expected, label = sprintf("%d thread(s)", threads))
    }
})

test_that("the tool labels alike and reports the same dNN and cut", {
    skip_on_cran()
    tool <- Sys.getenv("QUORVEL_CLI")
    if (!nzchar(tool) || !file.exists(tool)) skip("QUORVEL_CLI does not name a built command-line tool")
    points <- sample_points("helices.csv")
    # Seventeen significant digits read back to the same doubles, so both sides start from
    # identical bits.
    file <- tempfile(fileext = ".csv")
    on.exit(unlink(file))
    writeLines(apply(points, 1, function(p) paste(sprintf("%.17g", p), collapse = ",")), file)
    expected <- quorvel::quorvel(points)

    out <- suppressWarnings(system2(tool, c("-v", shQuote(file)), stdout = TRUE, stderr = TRUE))
    expect_null(attr(out, "status"))
    report <- grep("^quorvel: [0-9]+ 3-D points", out, value = TRUE)
    expect_length(report, 1L)
    # The tool prints these with six significant digits, as %g does.
    expect_match(report, sprintf("dNN %s;", sprintf("%g", expected$params$dnn_real)), fixed = TRUE)
    expect_match(report, sprintf(", t %s (cover)", sprintf("%g", expected$params$t_real)), fixed = TRUE)
    rows <- out[grepl("^-?[0-9]", out)]
    ids <- strsplit(sub("^.*,", "", rows), ";", fixed = TRUE)
    labels <- lapply(ids, function(i) if (identical(i, "0")) integer(0) else as.integer(i))
    expect_identical(labels, expected$labels)
})

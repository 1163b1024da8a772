# The command-line tool (named by QUORVEL_CLI) and quorvel() label the same cloud alike.

cli_path <- function() {
    path <- Sys.getenv("QUORVEL_CLI")
    if (!nzchar(path) || !file.exists(path))
        skip("QUORVEL_CLI does not name a built command-line tool")
    path
}

run_cli <- function(file, ...) {
    out <- suppressWarnings(system2(cli_path(), c(..., shQuote(file)), stdout = TRUE, stderr = TRUE))
    status <- attr(out, "status")
    if (!is.null(status)) stop("the tool failed with status ", status, ": ", paste(out, collapse = "\n"))
    out
}

# Runs the tool on a file and returns its labels in the form of quorvel()$labels, read from
# its default output with read.csv: curves from 1, 0 for noise.
cli_labels <- function(file, ...) {
    table <- read.csv(text = run_cli(file, ...), colClasses = "character")
    ids <- strsplit(table$curve, ";", fixed = TRUE)
    lapply(ids, function(i) if (identical(i, "0")) integer(0) else as.integer(i))
}

sample_file <- function(name) system.file("extdata", name, package = "quorvel", mustWork = TRUE)

test_that("the tool and quorvel() label the sample clouds alike with the defaults", {
    for (name in c("crossing-lines.csv", "helices.csv")) {
        file <- sample_file(name)
        expected <- quorvel::quorvel(read.csv(file))$labels
        expect_identical(max(unlist(expected)), 2L)
        expect_identical(cli_labels(file, "-skip", "1"), expected, label = name)
    }
})

test_that("the tool's options mean what quorvel()'s arguments mean", {
    file <- sample_file("crossing-lines.csv")
    points <- read.csv(file)
    cases <- list(
        list(cli = c("-r", "1.5dnn", "-s", "0.05", "-k", "15", "-n", "3", "-a", "0.05"),
             r = list(r = 1.5, s = 0.05, s_dnn = FALSE, k = 15, n = 3, a = 0.05)),
        list(cli = c("-r", "0.2", "-s", "0.5dnn", "-link", "average", "-m", "3"),
             r = list(r = 0.2, r_dnn = FALSE, s = 0.5, linkage = "average", m = 3)),
        list(cli = c("-t", "0.5", "-link", "complete"), r = list(t = 0.5, linkage = "complete")),
        list(cli = c("-t", "jump"), r = list(t = "jump")),
        list(cli = c("-t", "auto", "-dmax", "3dnn"), r = list(t = "jump", dmax = 3)),
        list(cli = c("-t", "cover", "-m", "8"), r = list(m = 8)),
        list(cli = c("-dmax", "3dnn"), r = list(dmax = 3)),
        list(cli = c("-dmax", "0.4", "-ordered"), r = list(dmax = 0.4, dmax_dnn = FALSE, ordered = TRUE))
    )
    for (case in cases) {
        expected <- do.call(quorvel::quorvel, c(list(points), case$r))$labels
        expect_identical(cli_labels(file, "-skip", "1", case$cli), expected,
                         label = paste(case$cli, collapse = " "))
    }
})

test_that("the default output is a CSV that read.csv takes; -format labelled keeps the other", {
    file <- sample_file("helices.csv")
    points <- read.csv(file)
    out <- run_cli(file, "-skip", "1")
    table <- read.csv(text = out)
    expect_identical(names(table), c("x", "y", "z", "curve"))
    expect_identical(nrow(table), nrow(points))
    expect_equal(table[1:3], points, ignore_attr = TRUE)
    res <- quorvel::quorvel(points)
    # with no point on two curves the column is a plain integer, as res$cluster
    if (!length(res$overlaps)) expect_identical(table$curve, res$cluster)
    labelled <- run_cli(file, "-skip", "1", "-format", "labelled")
    expect_identical(labelled[1:2], c("# Comment: curveID -1 represents noise", "# x, y, z, curveID"))
    ids <- strsplit(sub("^.*,", "", labelled[-(1:2)]), ";", fixed = TRUE)
    expect_identical(lapply(ids, function(i) if (identical(i, "-1")) integer(0) else as.integer(i) + 1L),
                     res$labels)
})

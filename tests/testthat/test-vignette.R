# The vignette is built into the package (not skipped) and shows what it promises.

test_that("the vignette 'Finding curves' is installed, built, with its sections and pictures", {
    info <- tools::getVignetteInfo("quorvel")
    expect_true("finding-curves.Rmd" %in% info[, "File"])
    expect_identical(unname(info[info[, "File"] == "finding-curves.Rmd", "Title"]), "Finding curves")
    html <- system.file("doc", "finding-curves.html", package = "quorvel")
    expect_true(nzchar(html))
    text <- paste(readLines(html, warn = FALSE), collapse = "\n")
    for (section in c("A crossing in two dimensions", "A scene in three dimensions",
                      "Choosing the cut distance t", "Splitting at gaps",
                      "Many clouds on many workers"))
        expect_true(grepl(section, text, fixed = TRUE), label = section)
    pictures <- gregexpr("<img src=\"data:image/png", text, fixed = TRUE)[[1]]
    expect_gte(sum(pictures > 0), 6)
    expect_false(grepl("## Error", text, fixed = TRUE))
})

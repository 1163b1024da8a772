# The vignette is built into the package (not skipped) and shows what it promises.

test_that("the vignette 'Finding curves' is installed, built, with its sections and pictures", {
    info <- tools::getVignetteInfo("quorvel")
    expect_true("finding-curves.Rmd" %in% info[, "File"])
    expect_identical(unname(info[info[, "File"] == "finding-curves.Rmd", "Title"]), "Finding curves")
    html <- system.file("doc", "finding-curves.html", package = "quorvel")
    expect_true(nzchar(html))
    text <- paste(readLines(html, warn = FALSE), collapse = "\n")
    for (section in c("A crossing in two dimensions", "What each curve is",
                      "A scene in three dimensions", "A scene of many curves",
                      "How the cut is chosen, and cutting again", "Splitting at gaps",
                      "Many clouds on many workers"))
        expect_true(grepl(section, text, fixed = TRUE), label = section)
    # it shows the curve table, the dendrogram as hclust, and update() giving the default's
    # curves back from cover(); the code is highlighted token by token
    code <- gsub("<[^>]+>", "", text)
    for (shown in c("curves(res)", "as.hclust(res)", "update(found, t = cover(t))",
                    "identical(again$labels, found$labels)", "Cluster method"))
        expect_true(grepl(shown, code, fixed = TRUE), label = shown)
    expect_match(code, "identical(again$labels, found$labels)   # the default&#39;s curves again\n#&gt; [1] TRUE",
                 fixed = TRUE)
    pictures <- gregexpr("<img src=\"data:image/png", text, fixed = TRUE)[[1]]
    expect_gte(sum(pictures > 0), 6)
    expect_false(grepl("## Error", text, fixed = TRUE))
})

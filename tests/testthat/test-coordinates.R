# Which columns are the coordinates: x, y, z by name in any case, `coords` by name or
# position, row numbers refused, sf points through their coordinates.

cloud <- crossing_cloud()
x <- cloud$points
reference <- quorvel(x, t = 1)$labels

test_that("columns named x, y, z are taken wherever they stand, in any case", {
    # what write.csv and pandas leave: the row numbers as a first column named X
    written <- data.frame(X = seq_len(nrow(x)), id = 1000 + seq_len(nrow(x)),
                          y = x[, 2], x = x[, 1], note = 0)
    res <- quorvel(written, t = 1)
    expect_identical(res$labels, reference)
    expect_identical(colnames(res$points), c("x", "y"))
    lidar <- data.frame(Intensity = 7, Y = x[, 2], X = x[, 1], Z = 0)
    res3 <- quorvel(lidar, t = 1)
    expect_identical(colnames(res3$points), c("X", "Y", "Z"))
    expect_identical(res3$labels, quorvel(cbind(x, z = 0), t = 1)$labels)
    # a matrix with such names too
    expect_identical(quorvel(cbind(id = 1:nrow(x), x), t = 1)$labels, reference)
    expect_error(quorvel(data.frame(x = x[, 1], X = x[, 1] + 1, y = x[, 2]), t = 1),
                 "2 columns named x \\(\"x\", \"X\"\\); name the coordinates with `coords =`",
                 class = "quorvel_argument_error")
})

test_that("coords picks columns by name or position, and row numbers are refused", {
    other <- data.frame(id = seq_len(nrow(x)), east = x[, 1], north = x[, 2])
    expect_error(quorvel(other, t = 1),
                 "column 1 \\(\"id\"\\) holds the row numbers 1, 2, ..., 210, not a coordinate.*`coords =`",
                 class = "quorvel_argument_error")
    expect_error(quorvel(unname(cbind(seq_len(nrow(x)), x)), t = 1), "column 1 holds the row numbers")
    by_name <- quorvel(other, coords = c("east", "north"), t = 1)
    expect_identical(by_name$labels, reference)
    expect_identical(colnames(by_name$points), c("east", "north"))
    expect_identical(quorvel(other, coords = 2:3, t = 1)$labels, reference)
    # named by coords, a column of 1..n is a coordinate
    expect_identical(quorvel(other, coords = c("id", "north"), t = 1)$n_curves,
                     quorvel(cbind(seq_len(nrow(x)), x[, 2]), coords = 1:2, t = 1)$n_curves)
    bad <- list(list("nope", "`coords` must name 2 or 3 columns"),
                list(c("east", "up"), "`x` has no column \"up\""),
                list(c(1, 5), "column positions between 1 and 3, not 1, 5"),
                list(c(2, 2), "names a column twice"),
                list(1:4, "must name 2 or 3 columns"))
    for (case in bad)
        expect_error(quorvel(other, coords = case[[1]], t = 1), case[[2]],
                     class = "quorvel_argument_error")
    expect_error(quorvel(1:10, coords = 1:2), "`coords` picks columns of a matrix or data frame")
})

test_that("an sf object of points gives its coordinates", {
    skip_if_not_installed("sf")
    points <- sf::st_as_sf(as.data.frame(x), coords = c("x", "y"))
    points$weight <- 1
    res <- quorvel(points, t = 1)
    expect_identical(res$labels, reference)
    expect_identical(colnames(res$points), c("x", "y"))
    expect_identical(quorvel(sf::st_geometry(points), t = 1)$labels, reference)
    line <- sf::st_sf(geometry = sf::st_sfc(sf::st_linestring(x[1:5, ])))
    expect_error(quorvel(line), "sf object of LINESTRING geometries", class = "quorvel_argument_error")
})

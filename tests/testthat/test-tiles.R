# quorvel_tiles(): a cloud in overlapping tiles, the curves joined across the borders, against
# one call on the whole cloud.

# Three lines and an arc crossing one another and the borders of four tiles of side 60 in
# 2-D, jittered, with 12 % noise.
tiled_cloud <- function(seed = 1) {
    set.seed(seed)
    along <- function(k) sort(stats::runif(k, 0, 120))
    u <- along(800)
    v <- along(800)
    w <- along(800)
    a <- stats::runif(600, 0, pi / 2)
    on <- rbind(cbind(u, 0.3 * u + 10), cbind(v, 110 - 0.5 * v), cbind(30 + 0.1 * w, w),
                cbind(60 + 50 * cos(a), 60 + 50 * sin(a)))
    on <- on + stats::rnorm(length(on), sd = 0.1)
    noise <- cbind(stats::runif(400, 0, 120), stats::runif(400, 0, 120))
    x <- rbind(on, noise)
    colnames(x) <- c("x", "y")
    x
}

test_that("tiles give nearly every point the curves of one call, each curve whole", {
    x <- tiled_cloud()
    whole <- quorvel(x)
    res <- quorvel_tiles(x, tile = 60, overlap = 12)
    expect_s3_class(res, "quorvel_tiles")
    expect_s3_class(res, "quorvel")
    expect_equal(res$params$tiles, 4L)
    expect_gte(quorvel:::same_curves_share(res$labels, whole$labels), 0.99)
    # the four curves crossing the borders come out whole, not in a piece per tile
    expect_identical(res$n_curves, whole$n_curves)
    expect_true(all(lengths(res$curves) > 550))
    expect_identical(res$cluster, quorvel:::cluster_vector(res$labels))
    expect_identical(res$noise, which(lengths(res$labels) == 0L))
    expect_identical(nrow(as.data.frame(res)), nrow(x))
    expect_output(print(res), "4 tiles of side 60, overlap 12")
    expect_identical(nrow(summary(res)), 4L)
    # one tile: the labels of one call
    one <- quorvel_tiles(x, tile = 1000)
    expect_equal(one$params$tiles, 1L)
    expect_identical(one$labels, whole$labels)
})

test_that("curves are joined by the points they share in the overlap, not by their numbers", {
    # points 1-4 belong to tile 1 (which sees 1-6), 5-10 to tile 2 (which sees 4-10); tile 1
    # finds a line on 2-6, tile 2 another curve on 8-10 first and the line on 4-8 second
    tiles <- list(1:6, 4:10)
    curves <- list(list(2:6), list(5:7, 1:5))  # rows of each tile
    owner <- rep(1:2, c(4, 6))
    labels <- quorvel:::stitch_tiles(tiles, curves, owner, 10L)
    expect_identical(labels, list(integer(0), 1L, 1L, 1L, 1L, 1L, 1L, 1:2, 2L, 2L))
    # a curve of tile 2 that shares one point of the three both see is another curve
    curves[[2]][[2]] <- c(1L, 4L, 5L)
    labels <- quorvel:::stitch_tiles(tiles, curves, owner, 10L)
    expect_identical(labels, list(integer(0), 1L, 1L, 1L, integer(0), integer(0), 3L, 2:3, 2L, 2L))
})

test_that("the tiles run on the workers of a future plan, and bad arguments are refused", {
    x <- tiled_cloud(2)
    expect_error(quorvel_tiles(x, tile = 0), class = "quorvel_argument_error")
    expect_error(quorvel_tiles(x, overlap = -1), class = "quorvel_argument_error")
    expect_error(quorvel_tiles(x, 60, 12, 2), class = "quorvel_argument_error")
    expect_error(quorvel_tiles(x, ordered = TRUE), class = "quorvel_argument_error")
    err <- tryCatch(quorvel_tiles(x, tile = 60, overlap = 12, n = 30), error = identity)
    expect_s3_class(err, "quorvel_argument_error")
    expect_match(conditionMessage(err), "tile 1 of 4: `n` cannot be larger than `k`", fixed = TRUE)
    serial <- quorvel_tiles(x, tile = 60, overlap = 12)
    expect_error(as.hclust(serial), "keeps no dendrogram")
    expect_error(plot(serial, which = "heights"), "no merge heights")
    expect_identical(update(serial, overlap = 15, evaluate = FALSE)$overlap, 15)
    skip_on_cran()
    skip_if_not_installed("future")
    skip_if_not_installed("future.apply")
    old <- future::plan(future::multisession, workers = 2)
    on.exit(future::plan(old))
    expect_identical(quorvel_tiles(x, tile = 60, overlap = 12)$labels, serial$labels)
})

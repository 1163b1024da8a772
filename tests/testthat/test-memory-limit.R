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

# The filter kernel of single linkage: named for the user, forced through QUORVEL_KERNEL, and
# without effect on any result bit.

with_kernel <- function(kernel, code) {
    old <- Sys.getenv("QUORVEL_KERNEL", unset = NA)
    on.exit(if (is.na(old)) Sys.unsetenv("QUORVEL_KERNEL") else Sys.setenv(QUORVEL_KERNEL = old))
    Sys.setenv(QUORVEL_KERNEL = kernel)
    code
}

test_that("every kernel gives the same result, and a kernel the machine lacks is refused", {
    best <- with_kernel("", quorvel:::simd_kernel())
    expect_true(best %in% c("scalar", "sse2", "avx2", "avx512"))
    set.seed(5)
    u <- runif(1500)
    x <- rbind(cbind(u, 0.3 * u + rnorm(1500, sd = 0.002)), cbind(runif(300), runif(300)))
    expected <- with_kernel(best, quorvel::quorvel(x))
    for (kernel in c("scalar", "sse2", "avx2", "avx512")) {
        available <- tryCatch(with_kernel(kernel, quorvel:::simd_kernel()), error = function(e) NULL)
        if (is.null(available)) next
        expect_identical(available, kernel)
        expect_identical(with_kernel(kernel, quorvel::quorvel(x)), expected, label = kernel)
    }
    expect_error(with_kernel("avx1024", quorvel::quorvel(x)),
                 "QUORVEL_KERNEL is 'avx1024'; this machine offers scalar", fixed = TRUE)
})

# The filter kernel of the triplet single linkage on this machine ("scalar", "sse2", "avx2" or
# "avx512"); the environment variable QUORVEL_KERNEL forces one. Internal: for benchmarks and
# for comparing results across machines.
simd_kernel <- function() {
    .Call(`_quorvel_simd_kernel`)
}

// A distance matrix that cannot fit in memory is refused before it is allocated: otherwise
// the system kills the whole process part-way, with the user's R session in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/parameters.h"

// Bytes a new allocation can still get without swapping: MemAvailable of /proc/meminfo where
// present, otherwise the free physical pages; 0 when neither is known.
std::uint64_t available_memory();

// Makes available_memory() report `bytes`, for tests; 0 returns to the system's figure.
void set_available_memory_for_testing(std::uint64_t bytes);

// Throws std::invalid_argument with a "[quorvel] ..." message naming the memory needed when
// the condensed matrix of `count` triplets alone exceeds the available memory. Passes when
// the available memory is unknown.
void require_matrix_fits(std::size_t count, Linkage linkage);

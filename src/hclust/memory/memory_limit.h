// A distance matrix that cannot fit in memory is refused before it is allocated: otherwise
// the system kills the whole process part-way, with the user's R session in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "hclust/linkage.h"
#include "memory/memory_room.h"

// Throws std::invalid_argument with a "[quorvel] ..." message naming the memory needed and
// the bound that refuses it when the condensed matrix of `count` triplets alone exceeds the
// room. Passes when the room is unknown.
void require_matrix_fits(std::size_t count, Linkage linkage);

// How many threads a parallel region can start without running out of memory. The OpenMP
// runtime ends the whole process when it cannot create a thread, so a team too large for the
// process's limits must never be asked for: each thread needs its stack and, under an
// address-space limit, the malloc arena it reserves.
#pragma once

#include <cstdint>
#include <string>

#include "memory/memory_room.h"

// Most threads a region ever starts, whatever the settings ask.
constexpr int thread_ceiling = 1024;

// Most threads a caller may ask for: four per core, at least 8, at most thread_ceiling. More
// only add stacks and switching.
int most_threads_asked();

// Bytes one more thread takes from `room`: its stack, and where the address-space limit is
// the bound, the arena malloc reserves for it.
std::uint64_t thread_bytes(const MemoryRoom& room);

// The largest team of at most `wanted` threads whose extra threads take no more than half of
// `room` (the other half is left for the work); at least 1. An unknown room (0) limits
// nothing but the ceiling.
int threads_that_fit(int wanted, std::uint64_t room, std::uint64_t per_thread);

// The team for a parallel region starting now: max_threads(), cut to what the memory room
// holds. A cut is remembered for take_thread_note(). Without OpenMP: 1.
#ifdef _OPENMP
int usable_threads();
#else
inline int usable_threads() { return 1; }
#endif

// The sentence about the last cut usable_threads() made ("[quorvel] note: ..."), empty when
// there was none since the last call; clears it. For the front ends to show after a run.
std::string take_thread_note();

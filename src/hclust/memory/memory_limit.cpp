#include "hclust/memory/memory_limit.h"

#include <stdexcept>
#include <string>

#include "hclust/condensed_matrix.h"

namespace {

// The refusal can meet a code the pipeline does not offer (median, from the tests).
std::string method_text(Linkage linkage) {
    const char* name = method_name(linkage);
    return name != nullptr ? name : "this";
}

}  // namespace

void require_matrix_fits(std::size_t count, Linkage linkage) {
    const MemoryRoom room = memory_room();
    // An unknown amount refuses nothing. A limit that is used up also gives 0 but carries its own
    // source, so it still refuses; the text here must stay equal to the one memory_room starts
    // with.
    if (room.bytes == 0 && room.source == "this machine has") return;
    // in floating point: for absurd counts the byte count overflows 64 bits
    const double needed = static_cast<double>(condensed_size(count)) * sizeof(double);
    // 100000 triplets need 4999950000 distances of 8 bytes, reported as 40.0 GB; a matrix that
    // exactly fills the room is accepted.
    if (needed <= static_cast<double>(room.bytes)) return;
    throw std::invalid_argument(
        "[quorvel] clustering " + std::to_string(count) + " triplets with " + method_text(linkage) +
        " linkage needs " + readable_bytes(needed) + " for the distance matrix; " + room.source +
        " " + readable_bytes(static_cast<double>(room.bytes)) + " available");
}

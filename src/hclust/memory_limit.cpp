// Available memory from the system, and the refusal of matrices beyond it.
#include "hclust/memory_limit.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "hclust/condensed_matrix.h"

namespace {

// Zero stands for no override, so a test cannot force a figure of 0 bytes. Being atomic, it may be
// stored by one thread while another loads it.
std::atomic<std::uint64_t> memory_for_testing{0};

// An unopened file, a missing field and an unreadable number all end in 0, which sends
// available_memory() on to from_sysconf().
std::uint64_t from_meminfo() {
    std::ifstream in("/proc/meminfo");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 13, "MemAvailable:") == 0) {
            std::istringstream fields(line.substr(13));
            std::uint64_t kib = 0;
            // The kernel's kB here are units of 1024 bytes: 2000 kB becomes 2,048,000.
            if (fields >> kib) return kib * 1024;
        }
    }
    return 0;
}

std::uint64_t from_sysconf() {
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a figure it cannot tell. The test comes before the casts, which would
    // turn -1 into an enormous amount of memory.
    if (pages > 0 && page_size > 0) {
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    }
#endif
    return 0;
}

// Decimal units, as memory is sold and as the system monitors show it.
std::string readable(double bytes) {
    char text[32];
    if (bytes >= 1e9) {
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    } else {
        // The unit is picked before rounding, so 999,960,000 bytes print as "1000.0 MB".
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    }
    return text;
}

const char* method_name(Linkage linkage) {
    switch (static_cast<int>(linkage)) {
        case 0: return "single";
        case 1: return "complete";
        case 2: return "average";
        case 3: return "median";
    }
    // An unlisted value still gives a readable message: "with this linkage".
    return "this";
}

}  // namespace

std::uint64_t available_memory() {
    const std::uint64_t forced = memory_for_testing.load();
    if (forced != 0) return forced;
    const std::uint64_t bytes = from_meminfo();
    return bytes != 0 ? bytes : from_sysconf();
}

void set_available_memory_for_testing(std::uint64_t bytes) { memory_for_testing.store(bytes); }

void require_matrix_fits(std::size_t count, Linkage linkage) {
    const std::uint64_t available = available_memory();
    if (available == 0) return;
    // in floating point: for absurd counts the byte count overflows 64 bits
    const double needed = static_cast<double>(condensed_size(count)) * sizeof(double);
    // An exact fit passes. 50,000 triplets make 1,249,975,000 pairs, so 9,999,800,000 bytes, shown
    // as "10.0 GB".
    if (needed <= static_cast<double>(available)) return;
    throw std::invalid_argument("[quorvel] clustering " + std::to_string(count) + " triplets with " +
                                method_name(linkage) + " linkage needs " + readable(needed) +
                                " for the distance matrix; this machine has " +
                                readable(static_cast<double>(available)) + " available");
}

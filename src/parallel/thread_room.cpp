// Thread stacks and arenas counted against the memory room before a team is started.
#include "parallel/thread_room.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include <pthread.h>

#include "parallel/threads.h"

namespace {

std::mutex note_lock;
std::string pending_note;

// OMP_STACKSIZE / GOMP_STACKSIZE: a number with an optional B, K, M or G (K when none).
std::uint64_t stack_from_environment() {
    for (const char* name : {"GOMP_STACKSIZE", "OMP_STACKSIZE"}) {
        const char* text = std::getenv(name);
        if (text == nullptr) continue;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (end == text) continue;
        while (std::isspace(static_cast<unsigned char>(*end))) ++end;
        std::uint64_t unit = 1024;
        switch (std::toupper(static_cast<unsigned char>(*end))) {
        case 'B': unit = 1; break;
        case 'M': unit = std::uint64_t(1) << 20; break;
        case 'G': unit = std::uint64_t(1) << 30; break;
        default: break;
        }
        return static_cast<std::uint64_t>(value) * unit;
    }
    return 0;
}

std::uint64_t default_stack() {
    const std::uint64_t given = stack_from_environment();
    if (given != 0) return given;
#if defined(__GLIBC__)
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    if (size != 0) return size;
#endif
    return std::uint64_t(8) << 20;
}

// glibc reserves 64 MiB of address space for each arena on 64-bit systems, one per thread
// that allocates, until the arena limit (8 per core) is reached.
constexpr std::uint64_t arena_reserve =
#if defined(__GLIBC__)
    sizeof(void*) == 8 ? std::uint64_t(64) << 20 : std::uint64_t(1) << 20;
#else
    0;
#endif

}  // namespace

int most_threads_asked() {
#ifdef _OPENMP
    const int cores = in_forked_child() ? 1 : omp_get_num_procs();
#else
    const int cores = 1;
#endif
    return std::clamp(4 * cores, 8, thread_ceiling);
}

std::uint64_t thread_bytes(const MemoryRoom& room) {
    static const std::uint64_t stack = default_stack() + 4096;  // and its guard page
    const bool address_space = room.source.find("ulimit -v") != std::string::npos;
    return stack + (address_space ? arena_reserve : 0);
}

int threads_that_fit(int wanted, std::uint64_t room, std::uint64_t per_thread) {
    const int capped = std::clamp(wanted, 1, thread_ceiling);
    if (room == 0 || per_thread == 0) return capped;
    const std::uint64_t extra = room / 2 / per_thread;
    return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(capped), 1 + extra));
}

#ifdef _OPENMP
int usable_threads() {
    const int wanted = max_threads();
    if (wanted <= 1) return wanted;
    const MemoryRoom room = memory_room();
    const std::uint64_t per_thread = thread_bytes(room);
    const int threads = threads_that_fit(wanted, room.bytes, per_thread);
    if (threads < wanted) {
        std::string note = "[quorvel] note: running on " + std::to_string(threads) + " of " +
                           std::to_string(wanted) + " threads";
        if (threads < std::min(wanted, thread_ceiling)) {
            note += ": " + room.source + " " + readable_bytes(static_cast<double>(room.bytes)) +
                    " and each thread needs about " +
                    readable_bytes(static_cast<double>(per_thread));
        } else {
            note += ": no more than " + std::to_string(thread_ceiling) + " are started";
        }
        const std::lock_guard<std::mutex> hold(note_lock);
        pending_note = note;
    }
    return threads;
}
#endif

std::string take_thread_note() {
    const std::lock_guard<std::mutex> hold(note_lock);
    std::string note;
    note.swap(pending_note);
    return note;
}

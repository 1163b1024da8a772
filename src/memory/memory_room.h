// The memory a process can still allocate: the tightest of what the machine has free and
// what the process may still take (its address-space and data limits, ulimit -v and -d, and
// its cgroup's memory limit: containers, batch schedulers, CI). Allocations that would not fit
// are refused before they are made, and a failed one says what it was for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

// Bytes a new allocation can still get without swapping: MemAvailable of /proc/meminfo where
// present, otherwise the free physical pages; 0 when neither is known.
std::uint64_t available_memory();

// Makes available_memory() report `bytes`, for tests; 0 returns to the system's figure.
// The process's own limits are then left out as well, so the figure is the room.
void set_available_memory_for_testing(std::uint64_t bytes);

// The memory a process can still allocate, and which bound sets it.
struct MemoryRoom {
    std::uint64_t bytes = 0;  // 0: unknown
    // Completes "...; <source> <bytes>": "this machine has", "the address-space limit
    // (ulimit -v) leaves", "the data-segment limit (ulimit -d) leaves", "the cgroup memory
    // limit leaves".
    std::string source;
};

MemoryRoom memory_room();

// Pure readers of the system's text files, kept apart so they can be tried on samples.
// A byte count in kB from a "Name:   123 kB" line of /proc/meminfo or /proc/self/status;
// 0 when the field is missing.
std::uint64_t kib_field(const std::string& text, const std::string& name);
// A "name value" line of a cgroup's memory.stat; 0 when missing.
std::uint64_t stat_field(const std::string& text, const std::string& name);
// The cgroup path of the process from /proc/self/cgroup: the v2 entry ("0::/path") or the
// v1 entry whose controllers include memory ("4:memory:/path"); empty when there is none.
std::string cgroup_v2_path(const std::string& proc_self_cgroup);
std::string cgroup_v1_memory_path(const std::string& proc_self_cgroup);
// The value of memory.max / memory.limit_in_bytes: UINT64_MAX for "max", for v1's "no limit"
// (values from 2^62 up) and for text that is no number.
std::uint64_t cgroup_limit(const std::string& text);
// What a limit leaves once `used` is taken, 0 when nothing; UINT64_MAX stays unlimited.
std::uint64_t room_under(std::uint64_t limit, std::uint64_t used);

// An allocation that failed, with one sentence saying what was being allocated and how much.
// A std::bad_alloc, so every handler of those still catches it.
class allocation_failure : public std::bad_alloc {
  public:
    explicit allocation_failure(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// "[quorvel] out of memory while <doing>: about <bytes> were needed" as an allocation_failure.
[[noreturn]] void throw_allocation_failure(const std::string& doing, double bytes);

// Decimal units, as memory is sold and as the system monitors show it: "4.0 MB", "23.4 GB".
std::string readable_bytes(double bytes);

#include "memory/memory_room.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

std::atomic<std::uint64_t> memory_for_testing{0};

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

std::uint64_t from_sysconf() {
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) {
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    }
#endif
    return 0;
}

std::uint64_t rlimit_room(int resource, const std::string& status, const char* used_field) {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return unlimited;
    return room_under(static_cast<std::uint64_t>(limit.rlim_cur), kib_field(status, used_field));
}

// A cgroup directory and its ancestors up to the mount point: the limit of each applies.
std::vector<std::string> cgroup_dirs(const std::string& mount, const std::string& path) {
    std::vector<std::string> dirs;
    std::string p = path;
    while (!p.empty() && p != "/") {
        dirs.push_back(mount + p);
        p.erase(p.find_last_of('/'));
    }
    dirs.push_back(mount);
    return dirs;
}

// Page cache the kernel drops before it refuses memory does not count as used.
std::uint64_t cgroup_room(const std::vector<std::string>& dirs, const char* limit_file,
                          const char* usage_file, const char* inactive_field) {
    std::uint64_t room = unlimited;
    for (const std::string& dir : dirs) {
        const std::uint64_t limit = cgroup_limit(file_text(dir + "/" + limit_file));
        if (limit == unlimited) continue;
        std::uint64_t used = 0;
        std::istringstream(file_text(dir + "/" + usage_file)) >> used;
        const std::uint64_t inactive = stat_field(file_text(dir + "/memory.stat"), inactive_field);
        used = used > inactive ? used - inactive : 0;
        room = std::min(room, room_under(limit, used));
    }
    return room;
}

std::uint64_t cgroup_room() {
    const std::string self = file_text("/proc/self/cgroup");
    std::uint64_t room = unlimited;
    const std::string v2 = cgroup_v2_path(self);
    if (!v2.empty()) {
        for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
            if (!file_exists(std::string(mount) + "/cgroup.controllers")) continue;
            room = std::min(room, cgroup_room(cgroup_dirs(mount, v2), "memory.max",
                                              "memory.current", "inactive_file"));
        }
    }
    const std::string v1 = cgroup_v1_memory_path(self);
    if (!v1.empty()) {
        room = std::min(
            room, cgroup_room(cgroup_dirs("/sys/fs/cgroup/memory", v1), "memory.limit_in_bytes",
                              "memory.usage_in_bytes", "total_inactive_file"));
    }
    return room;
}

}  // namespace

std::uint64_t kib_field(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() &&
            line[name.size()] == ':') {
            std::istringstream fields(line.substr(name.size() + 1));
            std::uint64_t kib = 0;
            if (fields >> kib) return kib * 1024;
        }
    }
    return 0;
}

std::uint64_t stat_field(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() &&
            line[name.size()] == ' ') {
            std::uint64_t value = 0;
            if (std::istringstream(line.substr(name.size() + 1)) >> value) return value;
        }
    }
    return 0;
}

std::string cgroup_v2_path(const std::string& proc_self_cgroup) {
    std::istringstream lines(proc_self_cgroup);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 3, "0::") == 0) return line.substr(3);
    }
    return std::string();
}

std::string cgroup_v1_memory_path(const std::string& proc_self_cgroup) {
    std::istringstream lines(proc_self_cgroup);
    for (std::string line; std::getline(lines, line);) {
        // id:controller,controller:path
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        std::istringstream controllers(line.substr(first + 1, second - first - 1));
        for (std::string c; std::getline(controllers, c, ',');) {
            if (c == "memory") return line.substr(second + 1);
        }
    }
    return std::string();
}

std::uint64_t cgroup_limit(const std::string& text) {
    std::istringstream in(text);
    std::uint64_t value = 0;
    if (!(in >> value)) return unlimited;
    return value >= (std::uint64_t(1) << 62) ? unlimited : value;
}

std::uint64_t room_under(std::uint64_t limit, std::uint64_t used) {
    if (limit == unlimited) return unlimited;
    return limit > used ? limit - used : 0;
}

std::uint64_t available_memory() {
    const std::uint64_t forced = memory_for_testing.load();
    if (forced != 0) return forced;
    const std::uint64_t bytes = kib_field(file_text("/proc/meminfo"), "MemAvailable");
    return bytes != 0 ? bytes : from_sysconf();
}

void set_available_memory_for_testing(std::uint64_t bytes) { memory_for_testing.store(bytes); }

MemoryRoom memory_room() {
    MemoryRoom room{available_memory(), "this machine has"};
    if (memory_for_testing.load() != 0) return room;
    if (room.bytes == 0) room.bytes = unlimited;  // unknown so far: any limit is tighter

    const std::string status = file_text("/proc/self/status");
    const std::pair<std::uint64_t, const char*> limits[] = {
        {rlimit_room(RLIMIT_AS, status, "VmSize"), "the address-space limit (ulimit -v) leaves"},
        {rlimit_room(RLIMIT_DATA, status, "VmData"), "the data-segment limit (ulimit -d) leaves"},
        {cgroup_room(), "the cgroup memory limit leaves"},
    };
    for (const auto& limit : limits) {
        if (limit.first < room.bytes) room = {limit.first, limit.second};
    }
    if (room.bytes == unlimited) room.bytes = 0;
    return room;
}

std::string readable_bytes(double bytes) {
    char text[32];
    if (bytes >= 1e9) {
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    }
    return text;
}

void throw_allocation_failure(const std::string& doing, double bytes) {
    throw allocation_failure("[quorvel] out of memory while " + doing + ": about " +
                             readable_bytes(bytes) + " were needed");
}

// The room for new memory: the readers of the system's files on sample texts, and the
// sentence a failed allocation of the distance matrix reaches the user with.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "hclust/memory/memory_limit.h"
#include "hclust/triplet_stage/triplet_clustering.h"

namespace {

constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

TEST(MemoryRoom, ReadsKilobyteFieldsOfMeminfoAndStatus) {
    const std::string meminfo =
        "MemTotal:       24683960 kB\nMemFree:        23262236 kB\nMemAvailable:   23749068 kB\n";
    EXPECT_EQ(kib_field(meminfo, "MemAvailable"), 23749068ull * 1024);
    EXPECT_EQ(kib_field(meminfo, "MemTotal"), 24683960ull * 1024);
    EXPECT_EQ(kib_field(meminfo, "Mem"), 0u);  // a prefix of a name is no name
    EXPECT_EQ(kib_field(meminfo, "SwapFree"), 0u);
    const std::string status =
        "Name:\tquorvel\nVmPeak:\t  120000 kB\nVmSize:\t   98304 kB\nVmData:\t   4096 kB\n";
    EXPECT_EQ(kib_field(status, "VmSize"), 98304ull * 1024);
    EXPECT_EQ(kib_field(status, "VmData"), 4096ull * 1024);
}

TEST(MemoryRoom, FindsTheCgroupOfTheProcess) {
    struct Case {
        const char* what;
        std::string text;
        std::string v2;
        std::string v1;
    };
    const std::vector<Case> cases = {
        {"pure v2", "0::/user.slice/user-1000.slice/session-2.scope\n",
         "/user.slice/user-1000.slice/session-2.scope", ""},
        {"v2 in a namespace", "0::/\n", "/", ""},
        {"hybrid", "9:name=systemd:/\n4:memory:/process_api/dec96\n3:cpuset:/\n0::/\n", "/",
         "/process_api/dec96"},
        {"v1 with joined controllers", "5:cpuacct,cpu:/a\n7:memory,hugetlb:/docker/0f3c\n", "",
         "/docker/0f3c"},
        {"nothing", "", "", ""},
        {"garbage", "memory\n::\n", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cgroup_v2_path(c.text), c.v2) << c.what;
        EXPECT_EQ(cgroup_v1_memory_path(c.text), c.v1) << c.what;
    }
}

TEST(MemoryRoom, ReadsCgroupLimitsAndWhatTheyLeave) {
    EXPECT_EQ(cgroup_limit("max\n"), unlimited);
    EXPECT_EQ(cgroup_limit("536870912\n"), 536870912u);
    EXPECT_EQ(cgroup_limit("9223372036854771712\n"), unlimited);  // v1's "no limit"
    EXPECT_EQ(cgroup_limit(""), unlimited);
    EXPECT_EQ(room_under(536870912, 100000000), 436870912u);
    EXPECT_EQ(room_under(100, 200), 0u);
    EXPECT_EQ(room_under(unlimited, 200), unlimited);

    const std::string v2_stat = "anon 1000\nfile 5000\nactive_file 3000\ninactive_file 2000\n";
    EXPECT_EQ(stat_field(v2_stat, "inactive_file"), 2000u);
    EXPECT_EQ(stat_field(v2_stat, "file"), 5000u);
    const std::string v1_stat = "cache 9\ninactive_file 7\ntotal_inactive_file 8\n";
    EXPECT_EQ(stat_field(v1_stat, "total_inactive_file"), 8u);
    EXPECT_EQ(stat_field(v1_stat, "inactive"), 0u);
}

TEST(MemoryRoom, TheProcessLimitIsPartOfTheRoom) {
    // One reading of what the machine has, held while the room is measured: read twice, the
    // figure moves with whatever else runs (other tests run beside this one).
    const std::uint64_t machine = available_memory();
    set_available_memory_for_testing(machine);
    const MemoryRoom room = memory_room();
    set_available_memory_for_testing(0);
    EXPECT_GT(room.bytes, 0u);
    EXPECT_LE(room.bytes, machine);
}

std::vector<triplet> scattered_triplets(std::size_t count) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<triplet> ts(count);
    for (triplet& t : ts) {
        t.centroid = Point(u(rng), u(rng), u(rng));
        t.axis = Point(1.0, 0.0, 0.0);
    }
    return ts;
}

// In a child process whose address space is capped and whose room check is told there is
// plenty, the matrix allocation itself fails: the message says what and how much.
TEST(MemoryRoomDeathTest, AFailedMatrixAllocationSaysWhatAndHowMuch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<triplet> ts = scattered_triplets(20000);  // 1.6 GB of distances
    EXPECT_EXIT(
        {
            struct rlimit cap {};
            cap.rlim_cur = cap.rlim_max = rlim_t(600) << 20;
            setrlimit(RLIMIT_AS, &cap);
            set_available_memory_for_testing(std::uint64_t(1) << 40);
            std::vector<std::vector<std::size_t>> clusters;
            try {
                compute_hc(PointCloud(), clusters, ts, 0.1, 0.0, true, 0.0, false, COMPLETE,
                           nullptr, nullptr);
            } catch (const allocation_failure& e) {
                fprintf(stderr, "%s\n", e.what());
                std::exit(3);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(3),
        "^\\[quorvel\\] out of memory while allocating the distance matrix of 20000 triplets "
        "for complete linkage: about 1\\.6 GB were needed\n$");
}

}  // namespace

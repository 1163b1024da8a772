// Teams cut to the memory room: a team the process cannot hold must never be asked of the
// OpenMP runtime, which ends the process when a thread cannot be created.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hclust/memory/memory_limit.h"
#include "omp_threads.h"
#include "parallel/thread_room.h"

namespace {

constexpr std::uint64_t mb = std::uint64_t(1) << 20;

TEST(ThreadRoom, TeamsTakeAtMostHalfTheRoom) {
    struct Case {
        int wanted;
        std::uint64_t room, per_thread;
        int expected;
    };
    const Case cases[] = {
        {15, 0, 8 * mb, 15},          // room unknown: as asked
        {15, 10 * mb, 8 * mb, 1},     // not even one extra stack: the calling thread alone
        {15, 100 * mb, 8 * mb, 7},    // 6 extra stacks in half of 100 MB
        {4, 100 * mb, 8 * mb, 4},     // room to spare
        {15, 1000 * mb, 72 * mb, 7},  // stacks and arenas under ulimit -v
        {1000000, 0, 8 * mb, thread_ceiling},
        {0, 100 * mb, 8 * mb, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(threads_that_fit(c.wanted, c.room, c.per_thread), c.expected)
            << c.wanted << " threads, " << c.room / mb << " MB";
    }
}

TEST(ThreadRoom, ArenasCountOnlyUnderTheAddressSpaceLimit) {
    const std::uint64_t machine = thread_bytes({mb, "this machine has"});
    const std::uint64_t address = thread_bytes({mb, "the address-space limit (ulimit -v) leaves"});
    EXPECT_GE(machine, 64 * 1024u);  // a stack at least
    EXPECT_GE(address, machine);
}

TEST(ThreadRoom, ATightRoomCutsTheTeamAndSaysSo) {
#ifdef _OPENMP
    const Threads many(64);
    take_thread_note();
    set_available_memory_for_testing(4 * thread_bytes({1, "this machine has"}));
    const int threads = usable_threads();
    set_available_memory_for_testing(0);
    EXPECT_EQ(threads, 3);
    const std::string note = take_thread_note();
    EXPECT_NE(note.find("[quorvel] note: running on 3 of 64 threads"), std::string::npos) << note;
    EXPECT_TRUE(take_thread_note().empty());  // read once
#endif
}

TEST(ThreadRoom, CountsAskedForAreBounded) {
    EXPECT_GE(most_threads_asked(), 8);
    EXPECT_LE(most_threads_asked(), thread_ceiling);
}

}  // namespace

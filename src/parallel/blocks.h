// Work over the positions 0 .. count - 1 cut into blocks that the threads take in turn, for
// loops whose every position writes only its own results: any number of threads gives the
// same results.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "host.h"
#include "parallel/threads.h"

// Calls job(begin, end, thread) for the blocks [0, block), [block, 2 block), ... of count
// positions, on up to threads threads (thread numbers below threads, so that a caller can keep
// one set of buffers per thread). Only the calling thread asks the host about interrupts, and
// only where it is not itself in a parallel region (a job's host::check_interrupt_anywhere()
// on another thread only looks whether the region stops); a failure on any thread stops the
// others and is raised once all have left.
template <typename Job>
void for_each_block(std::size_t count, std::size_t block, int threads, const Job& job) {
    if (block == 0) block = 1;
    const std::size_t blocks = (count + block - 1) / block;
    const bool calling = !in_parallel();
#ifdef _OPENMP
    if (threads > 1 && blocks > 1 && calling) {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stop{false};
        std::mutex failure_lock;
        std::exception_ptr failure;
#pragma omp parallel num_threads(threads)
        {
            const int me = thread_number();
            // a job's own checks on the other threads only look whether the region stops
            std::optional<host::WorkerScope> worker;  // on the stack: a worker thread's first
            // heap allocation reserves it an arena of its own, room a memory limit may lack
            if (me != 0) worker.emplace(stop);
            while (!stop.load()) {
                try {
                    if (me == 0) host::check_interrupt();
                    const std::size_t b = next.fetch_add(1);
                    if (b >= blocks) break;
                    job(b * block, std::min(count, (b + 1) * block), me);
                } catch (const host::stopped&) {
                    break;  // the failure that stopped the region is raised
                } catch (...) {
                    std::lock_guard<std::mutex> hold(failure_lock);
                    if (!failure) failure = std::current_exception();
                    stop.store(true);
                }
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
#else
    (void)threads;
#endif
    for (std::size_t b = 0; b < blocks; ++b) {
        if (calling && b % 16 == 0) host::check_interrupt();
        job(b * block, std::min(count, (b + 1) * block), 0);
    }
}

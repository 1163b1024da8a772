// The scan of one clustering step cut into chunks that any thread of the team may claim. A
// step is over when all its chunks are done, not when every thread has come by: a thread the
// system has set aside holds up nothing it has not claimed, and the calling thread alone can
// always finish a step. With a barrier per step instead, a machine busy with other work made
// the whole tree many times slower than one thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hclust/parallel/backoff.h"

// Work is a small copyable description of one step; work(k, chunks) does chunk k of chunks
// and returns its Result. At most 65,535 chunks per step.
template <typename Result, typename Work>
class TicketBoard {
  public:
    explicit TicketBoard(std::size_t max_chunks) : results_(max_chunks) {}

    // Calling thread: announces the step, takes part in it and returns once every chunk is
    // done; result(k) then holds chunk k's.
    void run(const Work& work, std::uint32_t chunks) {
        // written before the ticket that announces it, and left alone until the step is over
        work_ = work;
        done_.store(0, std::memory_order_relaxed);
        ++generation_;
        ticket_.store(std::uint64_t(generation_) << 32 | std::uint64_t(chunks) << 16,
                      std::memory_order_release);
        while (work_once()) {}
        Backoff backoff;
        while (done_.load(std::memory_order_acquire) != chunks) backoff.pause();
    }

    const Result& result(std::uint32_t k) const { return results_[k]; }

    // Other threads: claim chunks until the calling thread says the tree is complete.
    void help() {
        Backoff backoff;
        while (!finished_.load(std::memory_order_acquire)) {
            if (work_once()) {
                backoff = Backoff();
            } else {
                backoff.pause();
            }
        }
    }

    void finish() { finished_.store(true, std::memory_order_release); }

  private:
    // Claims one chunk of the current step and does it; false when none is left.
    bool work_once() {
        std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
        for (;;) {
            const std::uint32_t chunks = static_cast<std::uint32_t>(ticket >> 16) & 0xffff;
            const std::uint32_t k = static_cast<std::uint32_t>(ticket) & 0xffff;
            if (k >= chunks) return false;
            if (ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
                results_[k] = work_(k, chunks);
                done_.fetch_add(1, std::memory_order_release);
                return true;
            }
        }
    }

    std::vector<Result> results_;
    // generation in bits 32 to 63, number of chunks in bits 16 to 31, next unclaimed chunk in
    // bits 0 to 15
    std::atomic<std::uint64_t> ticket_{0};
    std::atomic<std::uint32_t> done_{0};
    std::atomic<bool> finished_{false};
    std::uint32_t generation_ = 0;
    Work work_{};
};

// Batches of parallel work between interrupt checks, sized by the time they take: doubled while
// a batch takes under 10 ms, halved over 40 ms, never below the first size (on a machine busy
// with other work even a small batch waits for the team's barrier). A request is answered
// within a fraction of a second, and cheap items do not pay a barrier every few of them.
#pragma once

#include <chrono>
#include <cstddef>

class BatchPacer {
  public:
    explicit BatchPacer(std::size_t first) : first_(first > 0 ? first : 1), size_(first_) {}

    std::size_t size() const { return size_; }
    void start() { started_ = std::chrono::steady_clock::now(); }
    void done() {
        const auto took = std::chrono::steady_clock::now() - started_;
        if (took < std::chrono::milliseconds(10) && size_ < (std::size_t(1) << 24)) {
            size_ *= 2;
        } else if (took > std::chrono::milliseconds(40) && size_ / 2 >= first_) {
            size_ /= 2;
        }
    }

  private:
    std::size_t first_;
    std::size_t size_;
    std::chrono::steady_clock::time_point started_;
};

// The set of still active indices of an agglomeration, walked in increasing order so that
// every scan skips merged indices without testing them.
#pragma once

#include <cstdint>
#include <memory>

class doubly_linked_list {
  public:
    // All of 0 ... n-1 active; forward[n-1] = n is the end mark.
    explicit doubly_linked_list(std::int32_t n)
        : forward(new std::int32_t[static_cast<std::size_t>(n) + 1]),
          backward(new std::int32_t[static_cast<std::size_t>(n) + 1]) {
        for (std::int32_t i = 0; i < n; ++i) {
            forward[i] = i + 1;
            backward[i + 1] = i;
        }
        backward[0] = 0;
        forward[n] = n;
    }

    void deactivate(std::int32_t i) {
        if (i == head) {
            head = forward[i];
        } else {
            forward[backward[i]] = forward[i];
            backward[forward[i]] = backward[i];
        }
        forward[i] = 0;  // marks i inactive
    }

    std::int32_t head = 0;
    std::unique_ptr<std::int32_t[]> forward;
    std::unique_ptr<std::int32_t[]> backward;
};

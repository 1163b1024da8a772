// Waits that stay cheap whether the thread waited for runs on another core or has been put
// aside by the system: a short spin, then giving the core away.
#pragma once

#include <thread>

class Backoff {
  public:
    void pause() {
        if (++spins_ > 1000) {
            std::this_thread::yield();
        } else {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }

  private:
    int spins_ = 0;
};

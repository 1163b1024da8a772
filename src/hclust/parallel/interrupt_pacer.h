// Interrupt checks paced by the work done, so that a long clustering answers the user within
// a fraction of a second while the checks themselves stay out of the hot loops.
#pragma once

#include <cfenv>
#include <cstddef>

#include "host.h"

class InterruptPacer {
  public:
    // One check per `quantum` units of work (pairs or matrix elements).
    explicit InterruptPacer(std::size_t quantum) : quantum_(quantum) {}

    // Call only from the thread that made the library call, outside parallel regions.
    void add(std::size_t work) {
        done_ += work;
        if (done_ >= quantum_) {
            done_ = 0;
            check();
        }
    }

    // The host may run arbitrary code here; the invalid-operation flag, which the clustering
    // core reads to detect NaN distances, must come out as it went in.
    static void check() {
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_INVALID);
        host::check_interrupt();
        std::fesetexceptflag(&flags, FE_INVALID);
    }

  private:
    std::size_t quantum_;
    std::size_t done_ = 0;
};

// Standalone-only additions to the host seam: a way to ask a running call to stop.
#pragma once

#include <stdexcept>

namespace host {

// Thrown by check_interrupt() once request_interrupt() has been called.
struct interrupted : std::runtime_error {
    interrupted() : std::runtime_error("interrupted") {}
};

// Safe to call from a signal handler: it only sets an atomic flag.
void request_interrupt();

}  // namespace host

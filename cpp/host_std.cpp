// The host seam for the standalone build (tests, benchmarks, command-line tool): standard
// output, and an interrupt flag that a signal handler or a test may raise.
#include <atomic>
#include <iostream>
#include <stdexcept>

#include "host.h"
#include "host_std.h"

namespace host {

namespace {
std::atomic<bool> interrupt_requested{false};
}

std::ostream& console() { return std::cout; }

void request_interrupt() { interrupt_requested.store(true); }

// No standalone program shows progress yet.
void progress(int, int, const char*) {}

void check_interrupt() {
    if (interrupt_requested.exchange(false)) throw interrupted();
}

}  // namespace host

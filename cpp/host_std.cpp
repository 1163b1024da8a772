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
std::ostream* console_stream = nullptr;  // standard output
}  // namespace

std::ostream& console() { return console_stream != nullptr ? *console_stream : std::cout; }

void set_console(std::ostream* stream) { console_stream = stream; }

ConsoleScope::ConsoleScope(std::ostream& stream) : saved_(console_stream) {
    console_stream = &stream;
}

ConsoleScope::~ConsoleScope() { console_stream = saved_; }

void request_interrupt() { interrupt_requested.store(true); }

// No standalone program shows progress yet.
void progress(int, int, const char*) {}
void progress_within(double, const char*) {}

void check_interrupt() {
    if (interrupt_requested.exchange(false)) throw interrupted();
}

}  // namespace host

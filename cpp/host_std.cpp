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
std::atomic<std::size_t> checks{0};
std::atomic<std::size_t> interrupt_at{0};  // the check that throws; 0: none
std::ostream* console_stream = nullptr;    // standard output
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

void interrupt_after(std::size_t count) {
    interrupt_at.store(count == 0 ? 0 : checks.load() + count);
}

std::size_t checks_made() { return checks.load(); }

void check_interrupt() {
    const std::size_t made = ++checks;
    if (made == interrupt_at.load()) {
        interrupt_at.store(0);
        throw interrupted();
    }
    if (interrupt_requested.exchange(false)) throw interrupted();
}

}  // namespace host

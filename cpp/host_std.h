// Standalone-only additions to the host seam: a way to ask a running call to stop.
#pragma once

#include <cstddef>
#include <ostream>
#include <stdexcept>

namespace host {

// Thrown by check_interrupt() once request_interrupt() has been called.
struct interrupted : std::runtime_error {
    interrupted() : std::runtime_error("interrupted") {}
};

// Safe to call from a signal handler: it only sets an atomic flag.
void request_interrupt();

// For tests: the checks-th call of check_interrupt() from now on throws, as if the user had
// interrupted just before it (0: none does); checks_made() counts the calls so far.
void interrupt_after(std::size_t checks);
std::size_t checks_made();

// Makes console() return *stream; nullptr returns to standard output. The stream must outlive
// its use. Not while a library call runs on another thread.
void set_console(std::ostream* stream);

// Points the console at a stream for as long as the object lives, then back where it was.
class ConsoleScope {
  public:
    explicit ConsoleScope(std::ostream& stream);
    ~ConsoleScope();
    ConsoleScope(const ConsoleScope&) = delete;
    ConsoleScope& operator=(const ConsoleScope&) = delete;

  private:
    std::ostream* saved_;
};

}  // namespace host

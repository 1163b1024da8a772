// Test helper: collects what the library writes to host::console() for as long as the
// object lives.
#pragma once

#include <sstream>
#include <string>

#include "host_std.h"

class ConsoleCapture {
  public:
    ConsoleCapture() : scope_(text_) {}

    std::string str() const { return text_.str(); }

  private:
    std::ostringstream text_;
    host::ConsoleScope scope_;
};

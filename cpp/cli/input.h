// The tool's reader of point clouds: delimited text from a file or standard input, read line
// by line with a bound, so that a binary file or an endless line fails at once instead of
// filling the memory. Each coordinate keeps the text it was written with, for the output.
#pragma once

#include <cstddef>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "cloud/point.h"

struct InputFormat {
    char delimiter = ',';
    bool whitespace = false;  // runs of spaces and tabs separate the columns
    std::size_t skip = 0;     // leading lines discarded, whatever they hold
};

// Lines longer than this are no lines of coordinates.
constexpr std::size_t max_line_bytes = std::size_t(1) << 20;

struct InputCloud {
    PointCloud cloud;
    // the coordinates as written (blanks around them dropped), 2 or 3 per point, in order
    std::vector<std::string> coordinates;
};

// A row that cannot be read; the message names the row and says why.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class LineRead { line, end, too_long, binary };

// Reads up to the next line end (LF, CR or CR LF, dropped) into `line`. `too_long` once the line
// passes `limit` bytes, `binary` at a NUL byte; in both cases the rest of the line is not read.
LineRead read_line(std::streambuf& in, std::string& line, std::size_t limit);

// The fields of a line: the pieces between delimiters as the library's reader cuts them, or
// the words between runs of blanks.
void split_fields(const std::string& line, const InputFormat& format,
                  std::vector<std::string>& fields);

// Reads a whole cloud. Lines starting with '#' and blank lines are ignored, a UTF-8
// byte-order mark before the first line is skipped. Every data row has the number of columns
// of the first (2 or 3). Throws InputError, and what host::check_interrupt() throws.
InputCloud read_points(std::istream& in, const InputFormat& format);

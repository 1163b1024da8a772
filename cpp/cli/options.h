// The command line of the quorvel tool: its options, their defaults and the usage text.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "pipeline/curve_run.h"
#include "pipeline/parameters.h"

// csv: x,y(,z),curve with curves from 1 and 0 for noise; labelled: the library's
// labelled-point format (two comment lines, curves from 0, -1 for noise).
enum class OutputFormat { csv, labelled };

struct CliOptions {
    std::string input;  // "-": standard input
    char delimiter = ',';
    bool whitespace = false;  // -delim ws: runs of spaces and tabs separate the columns
    std::size_t skip = 0;
    bool ordered = false;
    bool gnuplot = false;
    OutputFormat format = OutputFormat::csv;
    std::string output;  // empty: standard output
    bool help = false;
    CutRule rule = CutRule::cover;  // given: params.t
    QuorvelParameters params;
    Thinning thinning;
    int threads = 0;  // 0: OpenMP's setting (OMP_NUM_THREADS, else all cores)
};

// A command line that cannot be run; the message says what is wrong with it.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads argv[1..argc-1]. Throws UsageError. Values are not judged beyond their form: the
// driver's validation refuses the ones it cannot use.
CliOptions parse_options(int argc, const char* const* argv);

const char* usage_text();

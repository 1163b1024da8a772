// libFuzzer target: the tool's reader on arbitrary input. Refusals are fine; a crash, a
// sanitizer report, a hang, or a cloud whose coordinate texts do not read back to its
// points (the tool's output would then not round-trip) are findings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cloud/csv_reader.h"
#include "fuzz_bytes.h"
#include "input.h"

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "fuzz_cli_input: %s\n", what);
    std::abort();
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    InputFormat format;
    const std::uint8_t d = bytes.byte();
    format.whitespace = d % 4 == 0;
    format.delimiter = d % 4 == 1 ? ',' : d % 4 == 2 ? '\t' : static_cast<char>(d);
    format.skip = bytes.byte() % 4;
    std::istringstream in(
        std::string(reinterpret_cast<const char*>(bytes.rest()), bytes.rest_size()));

    InputCloud read;
    try {
        read = read_points(in, format);
    } catch (const InputError&) {
        return 0;
    }
    const std::size_t dims = read.cloud.is2d() ? 2 : 3;
    if (read.coordinates.size() != dims * read.cloud.size()) finding("coordinate texts miscounted");
    for (std::size_t i = 0; i < read.cloud.size(); ++i) {
        const Point& p = read.cloud[i];
        if (p.index != i) finding("points not numbered in order");
        const double values[3] = {p.x, p.y, p.z};
        for (std::size_t c = 0; c < dims; ++c) {
            const std::string& text = read.coordinates[dims * i + c];
            if (!same_bits(stod(text.c_str()), values[c]))
                finding("a coordinate text reads back differently");
        }
        if (dims == 2 && p.z != 0.0) finding("a 2-D cloud with z != 0");
    }
    return 0;
}

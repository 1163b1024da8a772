// libFuzzer target: the CSV point reader on arbitrary file contents, and the strict stod on
// the same bytes. Refusals are fine; a crash, a sanitizer report, a hang, or points that
// break the reader's promises are findings.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "cloud/csv_reader.h"
#include "fuzz_bytes.h"

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "fuzz_csv_reader: %s\n", what);
    std::abort();
}

// One scratch file per process, rewritten for every input and removed at exit.
struct ScratchFile {
    std::string path;
    ScratchFile() {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/quorvel-fuzz-csv-" +
               std::to_string(static_cast<long>(getpid())) + ".csv";
    }
    ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& scratch_path() {
    static const ScratchFile file;
    return file.path;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) finding("cannot write the scratch file");
    if (size && std::fwrite(data, 1, size, f) != size) finding("cannot write the scratch file");
    std::fclose(f);
}

char delimiter_from(std::uint8_t b) {
    switch (b % 8) {
    case 0: return ',';
    case 1: return ';';
    case 2: return '\t';
    case 3: return ' ';
    default: return static_cast<char>(b);  // any byte, NUL and line feed included
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const char delimiter = delimiter_from(in.byte());
    const std::uint8_t s = in.byte();
    const std::size_t skip = s == 0xff ? static_cast<std::size_t>(-1) : s % 4;
    const std::uint8_t* contents = in.rest();
    const std::size_t length = in.rest_size();

    // stod: every number it accepts is finite
    const std::string text(reinterpret_cast<const char*>(contents), length);
    try {
        if (!std::isfinite(stod(text.c_str()))) finding("stod accepted a non-finite number");
    } catch (const std::invalid_argument&) {}

    write_file(scratch_path(), contents, length);
    PointCloud cloud;
    bool complete = false;
    try {
        load_csv_file(scratch_path().c_str(), cloud, delimiter, skip);
        complete = true;
    } catch (const std::invalid_argument&) {
    } catch (const std::exception& e) {
        // the reader's bare std::exception for a file it cannot read
        if (typeid(e) != typeid(std::exception)) throw;
    }

    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const Point& p = cloud[i];
        if (p.index != i) finding("points not numbered in order");
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            finding("a non-finite coordinate was read");
        if (cloud.is2d() && p.z != 0.0) finding("a 2-D cloud with z != 0");
    }
    if (!complete && cloud.is2d()) finding("a failed read marked the cloud 2-D");
    return 0;
}

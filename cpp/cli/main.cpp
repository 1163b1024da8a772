// The quorvel command-line tool: reads a point cloud from a delimited text file, finds its
// curves and writes the points with their curves as CSV or as a gnuplot script.
#include <cmath>
#include <csignal>
#include <cstddef>
#include <exception>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "cloud/coordinate_checks.h"
#include "curve_csv.h"
#include "hclust/hclust.h"
#include "hclust/memory/memory_limit.h"
#include "hclust/triplet_stage/perpendicular_filter.h"
#include "host.h"
#include "host_std.h"
#include "input.h"
#include "labelled_csv.h"
#include "options.h"
#include "output/gnuplot.h"
#include "parallel/thread_room.h"
#include "parallel/threads.h"
#include "pipeline/curve_run.h"
#include "pipeline/workload.h"
#include "postprocess/labelling.h"

namespace {

enum ExitCode { success = 0, refused = 1, bad_usage = 2, interrupted = 130 };

// Exceptions that end a run with a message already worded for the user.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

extern "C" void on_interrupt(int) { host::request_interrupt(); }

void install_interrupt_handler() {
    // A shell starts background jobs with SIGINT ignored; they stay deaf to Ctrl-C.
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;

    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // The first Ctrl-C asks the run to stop where it can; a second one ends the process,
    // since stages without an interrupt check would otherwise make it wait.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

std::string input_name(const CliOptions& opts) {
    return opts.input == "-" ? std::string("standard input") : opts.input;
}

InputCloud read_cloud(const CliOptions& opts) {
    InputFormat format;
    format.delimiter = opts.delimiter;
    format.whitespace = opts.whitespace;
    format.skip = opts.skip;

    std::ifstream file;
    if (opts.input != "-") {
        struct stat info {};
        // a directory opens as a file that reads as empty
        if (stat(opts.input.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            throw Failure("quorvel: cannot read '" + opts.input + "': a directory");
        }
        file.open(opts.input, std::ios::binary);
        if (!file) throw Failure("quorvel: cannot read '" + opts.input + "'");
    }
    std::istream& in = opts.input == "-" ? std::cin : file;
    InputCloud read;
    try {
        read = read_points(in, format);
    } catch (const InputError& e) {
        throw Failure("quorvel: " + input_name(opts) + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw Failure("quorvel: out of memory while reading " + input_name(opts));
    }
    read.cloud.setOrdered(opts.ordered);
    return read;
}

void report_run(const PointCloud& cloud, const QuorvelParameters& used, CutRule rule,
                std::size_t curves) {
    std::cerr << "quorvel: " << cloud.size() << (cloud.is2d() ? " 2-D" : " 3-D") << " points";
    if (used.dnn > 0) std::cerr << ", dNN " << used.dnn;
    std::cerr << "; r " << used.r << ", k " << used.k << ", n " << used.n << ", a " << used.a
              << (used.skip_rungs ? ", rungs skipped" : ", rungs kept") << ", s " << used.s
              << ", t ";
    if (std::isnan(used.t_used)) {
        std::cerr << "none";
    } else {
        std::cerr << used.t_used;
        if (rule != CutRule::given) std::cerr << " (" << cut_rule_name(rule) << ")";
    }
    std::cerr << ", link " << linkage_name(used.linkage) << ", m " << used.m << ", dmax ";
    if (used.is_dmax) {
        std::cerr << used.dmax;
    } else if (rule == CutRule::cover) {
        std::cerr << "12x each curve's median spacing";
    } else {
        std::cerr << "off";
    }
    std::cerr << "; " << curves << (curves == 1 ? " curve" : " curves") << ", "
              << used.removed_clusters << " small clusters removed\n";
    if (used.linkage == SINGLE)
        std::cerr << "quorvel: single linkage kernel " << filter_kernel_name(chosen_filter_kernel())
                  << "\n";
}

// Writes the labelled points to `out`; false when the stream failed.
bool write_points(std::ostream& out, const CliOptions& opts, InputCloud& read,
                  std::vector<std::vector<std::size_t>>& curves) {
    bool written = true;
    if (opts.gnuplot) {
        host::ConsoleScope to_output(out);
        clusters_to_gnuplot(read.cloud, curves);
        written = static_cast<bool>(out.flush());
    } else if (opts.format == OutputFormat::labelled) {
        write_labelled_csv(out, read.cloud, read.coordinates);
    } else {
        write_curve_csv(out, read.cloud, read.coordinates);
    }
    out.flush();
    return written && static_cast<bool>(out);
}

// A file written beside its target and renamed over it once complete, so that a failure
// (a full disk, a file-size limit) leaves the old file as it was and concurrent runs leave
// one whole output, never a mix. Removed when given up.
class FileReplacement {
  public:
    explicit FileReplacement(const std::string& target) : target_(resolved(target)) {
        std::string pattern = target_ + ".tmp-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) return;
        temporary_.assign(name.data());
        // the mode a new file would get, or the old file's
        struct stat info {};
        mode_t mode = 0;
        if (stat(target_.c_str(), &info) == 0) {
            mode = info.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        const bool moded = fchmod(fd, mode) == 0;
        close(fd);
        if (!moded) discard();
    }
    ~FileReplacement() { discard(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool opened() const { return !temporary_.empty(); }
    const std::string& temporary() const { return temporary_; }

    // Puts the written file in the target's place.
    bool commit() {
        if (!opened() || std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
        temporary_.clear();
        return true;
    }

  private:
    // A link is followed, so that the file it points to is replaced rather than the link.
    static std::string resolved(const std::string& path) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) return path;
        std::string out(real);
        std::free(real);
        return out;
    }

    void discard() {
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        temporary_.clear();
    }

    std::string target_;
    std::string temporary_;
};

void write_result(const CliOptions& opts, InputCloud& read,
                  std::vector<std::vector<std::size_t>>& curves) {
    add_clusters(read.cloud, curves, false);
    if (opts.output.empty()) {
        if (!write_points(std::cout, opts, read, curves))
            throw Failure("quorvel: cannot write to standard output");
        return;
    }
    const std::string cannot = "quorvel: cannot write '" + opts.output + "'";
    FileReplacement replacement(opts.output);
    if (!replacement.opened()) throw Failure(cannot + ": " + std::strerror(errno));
    std::ofstream file(replacement.temporary(), std::ios::binary | std::ios::trunc);
    if (!file) throw Failure(cannot);
    const bool written = write_points(file, opts, read, curves);
    file.close();
    if (!written || file.fail())
        throw Failure(cannot +
                      ": the write failed (a full disk or a file-size limit?); the file "
                      "is left as it was");
    if (!replacement.commit()) throw Failure(cannot + ": " + std::strerror(errno));
}

int run(const CliOptions& opts) {
    InputCloud read = read_cloud(opts);
    host::check_interrupt();

    QuorvelParameters params = opts.params;
    std::vector<std::vector<std::size_t>> curves;
    double thin_radius = 0.0;
    std::size_t kept = 0;
    std::size_t distinct = 0;
    bool tracks = false;
    {
        // warnings and debug-file errors must not mix with the data on standard output
        host::ConsoleScope to_stderr(std::cerr);
        const std::string warning = workload_warning(read.cloud.size(), params);
        if (!warning.empty()) host::console() << warning << '\n';
        const std::string scale = axis_scale_warning(read.cloud);
        if (!scale.empty()) host::console() << scale << '\n';
        CurveRun found;
        try {
            found = find_curves(read.cloud, params, opts.rule, opts.thinning);
        } catch (const std::invalid_argument& e) {
            // points that coincide only because their doubles cannot tell them apart
            const std::string precision = coordinate_precision_error(read.cloud);
            if (!precision.empty() &&
                std::string(e.what()).find("dNN computed as zero") != std::string::npos)
                throw Failure(precision);
            throw;
        }
        tracks = found.cover.tracks;
        curves = std::move(found.curves);
        params = found.used;
        thin_radius = found.thin_radius;
        kept = found.kept;
        distinct = found.distinct;
    }
    const std::string thread_note = take_thread_note();
    if (!thread_note.empty()) std::cerr << thread_note << '\n';
    host::check_interrupt();
    if (params.verbosity > 0) {
        report_run(read.cloud, params, opts.rule, curves.size());
        if (distinct < read.cloud.size())
            std::cerr << "quorvel: the points lie at " << distinct
                      << " distinct places, found once each; every copy takes the curves of "
                         "its place\n";
        if (thin_radius > 0)
            std::cerr << "quorvel: thinned to " << kept << " of " << distinct
                      << (distinct < read.cloud.size() ? " places" : " points")
                      << ", one within each " << thin_radius
                      << " (the values above are those of the thinned cloud)\n";
        if (tracks)
            std::cerr << "quorvel: the curves are the tracks followed from the cut's pieces\n";
    }

    write_result(opts, read, curves);
    return success;
}

// Values no cloud can make usable are a bad command line, like values of the wrong form.
// The driver checks them again, with the cloud, before the work.
bool parameters_usable(const QuorvelParameters& params, std::string& err) {
    PointCloud placeholder;
    placeholder.push_back(Point(0.0, 0.0, 0.0, 0));
    std::ostringstream discarded;  // the large-radius warning comes with the run
    host::ConsoleScope quiet(discarded);
    return validate_parameters(placeholder, params, err);
}

}  // namespace

int main(int argc, char** argv) {
    CliOptions opts;
    try {
        opts = parse_options(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "quorvel: " << e.what() << "\n\n" << usage_text();
        return bad_usage;
    }
    if (opts.help) {
        std::cout << usage_text();
        return success;
    }

    std::string refused_parameter;
    if (!parameters_usable(opts.params, refused_parameter)) {
        std::cerr << refused_parameter << '\n';
        return bad_usage;
    }

#ifdef _OPENMP
    if (opts.threads > 0) omp_set_num_threads(opts.threads);
#endif
    install_interrupt_handler();
    // past a file-size limit a write then fails and is reported instead of ending the process
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return run(opts);
    } catch (const Failure& e) {
        std::cerr << e.what() << '\n';
    } catch (const host::interrupted&) {
        std::cerr << "quorvel: interrupted\n";
        return interrupted;
    } catch (const std::invalid_argument& e) {
        // the library's refusals begin with "[quorvel] " and stand as they are
        std::cerr << e.what() << '\n';
    } catch (const allocation_failure& e) {
        std::cerr << e.what() << '\n';
    } catch (const std::bad_alloc&) {
        std::cerr << "quorvel: out of memory while finding the curves\n";
    } catch (const std::exception& e) {
        std::cerr << "quorvel: " << e.what() << '\n';
    } catch (const fenv_error&) {
        std::cerr << "quorvel: a distance between triplets was not a number\n";
    } catch (...) {
        std::cerr << "quorvel: unexpected error\n";
    }
    return refused;
}

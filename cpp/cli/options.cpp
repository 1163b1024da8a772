// Parsing of the quorvel tool's command line. Lengths are absolute or, with the suffix "dnn",
// multiples of dNN (the first quartile of the nearest-neighbour distances).
#include "options.h"

#include <cstdint>
#include <limits>

#include "cloud/csv_reader.h"
#include "parallel/thread_room.h"

namespace {

// Turns argv into a CliOptions in one pass from left to right, starting from the front end's
// defaults and overwriting what each option names, so a repeated option leaves its last value.
// Plain switches are handled first; the other options take the next argument and pass it to a
// helper that converts it or throws UsageError. Lengths are stored as a number and a dNN flag,
// because no cloud has been read at this point. The usage text states the defaults as literal
// words, so a changed default must be changed there too.
const std::string dnn_suffix = "dnn";

// `value` is the number as typed; when `in_dnn` is set it still has to be multiplied by dNN.
struct Length {
    double value;
    bool in_dnn;
};

// Rewords the library's exception as a UsageError naming the option, so that main prints the usage
// text. Only the form is checked: -a 5 passes here.
double parse_number(const std::string& option, const std::string& text) {
    try {
        return ::stod(text.c_str());
    } catch (const std::invalid_argument&) {
        throw UsageError(option + ": not a number: '" + text + "'");
    }
}

Length parse_length(const std::string& option, const std::string& text) {
    // "2dnn" is longer than the suffix and gives the number "2" with the flag set. A bare "dnn"
    // has no number before the suffix, so it goes to stod whole.
    const bool in_dnn =
        text.size() > dnn_suffix.size() &&
        text.compare(text.size() - dnn_suffix.size(), dnn_suffix.size(), dnn_suffix) == 0;
    const std::string number = in_dnn ? text.substr(0, text.size() - dnn_suffix.size()) : text;
    try {
        return {::stod(number.c_str()), in_dnn};
    } catch (const std::invalid_argument&) {
        throw UsageError(option + ": not a length: '" + text +
                         "' (a number, or a number followed by dnn)");
    }
}

// Counts of things a run needs at least one of (k, n, m) have minimum 1, so that -k 0 is
// refused in the same words as -k -1.
std::size_t parse_count(const std::string& option, const std::string& text,
                        std::size_t minimum = 0) {
    // stoull alone would be too lenient: it wraps "-1" round to a huge value and reads "1e3" as 1.
    const bool digits_only =
        !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits_only) {
        try {
            const std::size_t value = std::stoull(text);
            // A value below the minimum and one too large for stoull both fall through to the
            // single throw below, so they share its wording.
            if (value >= minimum) return value;
        } catch (const std::out_of_range&) {}
    }
    throw UsageError(option + ": not a whole number >= " + std::to_string(minimum) + ": '" + text +
                     "'");
}

// The caller handles "ws" before this is reached. The second spelling of tab is a backslash and a
// t, two characters as a shell passes them on; an empty argument fails the size test.
char parse_delimiter(const std::string& text) {
    if (text == "tab" || text == "\\t") return '\t';
    if (text.size() != 1) throw UsageError("-delim: not one character: '" + text + "'");
    return text[0];
}

Linkage parse_linkage(const std::string& text) {
    Linkage linkage;
    // `linkage` has no initial value, so it is read only after the lookup reports success.
    if (linkage_from_name(text, &linkage)) return linkage;
    throw UsageError("-link: unknown linkage method '" + text + "' (single, complete or average)");
}

}  // namespace

CliOptions parse_options(int argc, const char* const* argv) {
    CliOptions opts;
    opts.params = front_end_parameters();
    QuorvelParameters& p = opts.params;
    bool options_ended = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (!opts.input.empty()) throw UsageError("more than one input file: '" + arg + "'");
            opts.input = arg;
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "-h" || arg == "-help" || arg == "--help") {
            opts.help = true;
            continue;
        }
        if (arg == "-ordered") {
            opts.ordered = true;
            continue;
        }
        if (arg == "-rungs") {
            p.skip_rungs = false;
            continue;
        }
        if (arg == "-gnuplot") {
            opts.gnuplot = true;
            continue;
        }
        if (arg == "-v" || arg == "-vv") {
            p.verbosity = arg == "-v" ? 1 : 2;
            continue;
        }

        const bool takes_value = arg == "-delim" || arg == "-skip" || arg == "-o" || arg == "-r" ||
                                 arg == "-k" || arg == "-n" || arg == "-a" || arg == "-s" ||
                                 arg == "-t" || arg == "-dmax" || arg == "-link" || arg == "-m" ||
                                 arg == "-thin" || arg == "-format" || arg == "-threads";
        if (!takes_value) throw UsageError("unknown option '" + arg + "'");
        if (i + 1 >= argc) throw UsageError(arg + " needs a value");
        // a value may begin with '-' (a negative number): it is never read as an option
        const std::string value = argv[++i];

        if (arg == "-delim") {
            opts.whitespace = value == "ws";
            if (!opts.whitespace) opts.delimiter = parse_delimiter(value);
        } else if (arg == "-skip") {
            opts.skip = parse_count(arg, value);
        } else if (arg == "-format") {
            if (value == "csv") {
                opts.format = OutputFormat::csv;
            } else if (value == "labelled") {
                opts.format = OutputFormat::labelled;
            } else {
                throw UsageError("-format: csv or labelled, not '" + value + "'");
            }
        } else if (arg == "-o") {
            if (value.empty()) throw UsageError("-o needs a file name");
            opts.output = value;
        } else if (arg == "-r") {
            const Length l = parse_length(arg, value);
            p.r = l.value;
            p.r_dnn = l.in_dnn;
        } else if (arg == "-s") {
            const Length l = parse_length(arg, value);
            p.s = l.value;
            p.s_dnn = l.in_dnn;
        } else if (arg == "-dmax") {
            const Length l = parse_length(arg, value);
            p.dmax = l.value;
            p.dmax_dnn = l.in_dnn;
            p.is_dmax = true;
        } else if (arg == "-t") {
            // auto is the jump's old name, kept for existing scripts
            if (value == "cover") {
                opts.rule = CutRule::cover;
                p.tauto = true;
            } else if (value == "jump" || value == "auto") {
                opts.rule = CutRule::jump;
                p.tauto = true;
            } else {
                try {
                    p.t = ::stod(value.c_str());
                } catch (const std::invalid_argument&) {
                    throw UsageError("-t: neither a distance nor cover or jump: '" + value + "'");
                }
                opts.rule = CutRule::given;
                p.tauto = false;
            }
        } else if (arg == "-thin") {
            if (value == "auto") {
                opts.thinning = Thinning{};
            } else {
                const Length l = parse_length(arg, value);
                if (!(l.value >= 0)) throw UsageError("-thin: must be auto or a length >= 0");
                opts.thinning.automatic = false;
                opts.thinning.radius = l.value;
                opts.thinning.radius_dnn = l.in_dnn;
            }
        } else if (arg == "-a") {
            p.a = parse_number(arg, value);
        } else if (arg == "-k") {
            p.k = parse_count(arg, value, 1);
        } else if (arg == "-n") {
            p.n = parse_count(arg, value, 1);
        } else if (arg == "-m") {
            p.m = parse_count(arg, value, 1);
        } else if (arg == "-threads") {
            const std::size_t threads = parse_count(arg, value, 1);
            const int most = most_threads_asked();
            if (threads > static_cast<std::size_t>(most))
                throw UsageError("-threads: at most " + std::to_string(most) +
                                 " (four per core, at least 8): '" + value + "'");
            opts.threads = static_cast<int>(threads);
        } else if (arg == "-link") {
            p.linkage = parse_linkage(value);
        }
    }
    if (!opts.help && opts.input.empty()) throw UsageError("no input file");
    return opts;
}

// Returns a string literal, which lives as long as the program and must not be freed. main prints
// it to standard output for -h and to standard error after a UsageError. Being a raw string, it
// keeps quotes and line breaks as typed, but a closing parenthesis directly followed by a double
// quote would end it early.
const char* usage_text() {
    return R"(usage: quorvel [options] FILE

Finds the curves in the 2-D or 3-D point cloud of FILE ("-" for standard input), a
delimited text file with one point per line (x,y or x,y,z; lines starting with '#' and
blank lines are ignored), and writes every point with the curves it lies on as CSV to
standard output: a header line x,y,curve (x,y,z,curve for 3-D), then per point the
coordinates as they were written and its curve, numbered from 1 as in R, several joined
by ';' where curves cross, 0 for noise.

A LENGTH is absolute, in the units of the coordinates, or a multiple of dNN when written
with the suffix dnn: "-r 0.5" is 0.5, "-r 2dnn" is twice dNN, the first quartile of the
distances of the points to their nearest neighbours.

Input:
  -delim C      column delimiter: one character, "tab", or "ws" for runs of spaces and
                tabs (default ,)
  -skip N       discard the first N lines, for instance a header (default 0)
  -ordered      the points come in a meaningful order, for instance in time
Curve finding:
  -r LENGTH     radius of the smoothing of the positions (default 2dnn)
  -k N          nearest neighbours looked at per point (default 13)
  -n N          triplets kept per point, at most k (default 2)
  -a X          largest bend of a triplet, 1 - cos of the angle between its two legs,
                in (0, 1) (default 0.03)
  -rungs        keep the triplets that run across the line of each of their points'
                nearest neighbours (rungs between curves a few spacings apart, such as
                the turns of interleaved helices); by default they are passed over
  -s LENGTH     scale of the distance between triplets (default 0.3dnn)
  -t D|RULE     distance at which the dendrogram is cut, or the rule that chooses it:
                cover, the highest cut at which pieces that look like single curves
                cover nearly the most points, each split at gaps of 12 times its own
                median spacing, or the cut beside it whose curves describe the cloud
                shorter, less the curves that describe their points no shorter than
                noise; its pieces followed on as tracks where those describe the cloud
                shorter; jump (or auto), the first large jump in the merge heights
                (default cover)
  -link NAME    linkage: single, complete or average (default single)
  -m N          curves of fewer triplets are dropped (default 5)
  -dmax LENGTH  split curves at gaps longer than LENGTH (default: with -t cover, gaps
                relative to each curve's spacing; otherwise no splitting)
  -thin LENGTH|auto
                find the curves among the points kept when every point closer than
                LENGTH to a point kept before it is left out (each takes the curves of
                the kept point that stands for it), 0 for none; auto: with -t cover,
                clouds whose curves come out sampled more densely than they are wide
                are thinned to 2, 4 or 8 dNN where that describes them shorter
                (default auto)
Running:
  -threads N    threads to use at most, up to four per core (default: OMP_NUM_THREADS,
                else all cores); fewer where the memory limits leave too little room
                for their stacks (a note on standard error says so)
Output:
  -format F     csv (the default, above) or labelled: two comment lines, then per point
                the coordinates and its curves numbered from 0, -1 for noise
  -gnuplot      write a gnuplot script that draws the curves instead of CSV
  -o FILE       write to FILE instead of standard output; FILE is replaced only once
                the whole output is written (a failure leaves it as it was)
  -v            report the values used on standard error
  -vv           as -v, and write debug_smoothed.csv and debug_smoothed.gnuplot (the
                cloud before and after smoothing) into the current directory
  -h            show this text

Exit status: 0 on success; 1 when the input cannot be read or is refused (a malformed row,
too little memory); 2 for a bad command line, a parameter value out of range included
(-k 0 as well as -k -1); 130 when interrupted.
)";
}

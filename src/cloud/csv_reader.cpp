// The delimited-text point reader and its two helpers, split and the strict stod.
#include "cloud/csv_reader.h"

#include <exception>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace {

const char* const blanks = " \t\r\n";

bool is_blank(const std::string& line) {
    return line.find_first_not_of(blanks) == std::string::npos;
}

}  // namespace

// Neighbouring delimiters give an empty piece: "1,,2" splits into "1", "" and "2", and the empty
// one is later refused as a number. Existing entries of fields stay, so a caller reusing the
// vector clears it first.
void split(const std::string& text, std::vector<std::string>& fields, char delimiter) {
    std::istringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, delimiter)) fields.push_back(piece);
}

double stod(const char* text) {
    std::string s(text);
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) throw std::invalid_argument("not a number");
    // Trailing blanks must go before the end-of-stream test: reading "3.5 " would stop at the
    // space, short of the end, and be refused.
    s = s.substr(first, s.find_last_not_of(blanks) - first + 1);

    std::istringstream stream(s);
    // a decimal point whatever the program's global locale says
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    // Text left over after a number leaves the stream short of its end, so "1.5x" is refused
    // although 1.5 was read.
    if (stream.fail() || !stream.eof()) throw std::invalid_argument("not a number");
    return value;
}

void load_csv_file(const char* filename, PointCloud& cloud, char delimiter, std::size_t skip) {
    std::ifstream in(filename);
    if (!in) throw std::exception();

    // A stream that goes bad without reaching the end (a directory, an I/O error) would
    // otherwise never report end of file.
    std::string line;
    for (std::size_t i = 0; i < skip; ++i) {
        std::getline(in, line);
        if (in.bad()) throw std::exception();
        // The file ended within the skipped lines, so the cloud stays unchanged.
        if (in.eof()) return;
    }

    std::size_t lines_read = 0;
    std::size_t points_added = 0;
    std::size_t two_column_lines = 0;
    std::vector<std::string> fields;
    // The end is tested after the body because a last line without a newline sets eof while still
    // holding a point. After a final newline one more, empty line is read and dropped as blank.
    do {
        std::getline(in, line);
        if (in.bad()) throw std::exception();
        ++lines_read;
        // Counted from 1 over the whole file, comments and blank lines included: with skip = 2 the
        // first line read here is row 3.
        const std::size_t row = skip + lines_read;

        if (!line.empty() && line[0] == '#') continue;
        if (is_blank(line)) continue;

        fields.clear();
        split(line, fields, delimiter);
        if (fields.size() < 2) {
            throw std::invalid_argument("row " + std::to_string(row) + ": To few columns!");
        }
        // A line such as "1,2," also lands here, as its closing delimiter adds no field. Fields
        // beyond the third are never looked at.
        if (fields.size() == 2) {
            fields.push_back("0");
            ++two_column_lines;
        }

        double coords[3];
        for (std::size_t c = 0; c < 3; ++c) {
            try {
                coords[c] = stod(fields[c].c_str());
            } catch (const std::invalid_argument& e) {
                throw std::invalid_argument("row " + std::to_string(row) + " column " +
                                            std::to_string(c + 1) + ": " + e.what());
            }
        }
        cloud.push_back(Point(coords[0], coords[1], coords[2], points_added));
        ++points_added;
    } while (!in.eof());

    if (two_column_lines > 0) {
        // Mixing shows only once the whole file is read: 3 two-column lines in a cloud of 5 points
        // are refused.
        if (two_column_lines != cloud.size())
            throw std::invalid_argument("Mixed 2d and 3d points.");
        cloud.set2d(true);
    }
}

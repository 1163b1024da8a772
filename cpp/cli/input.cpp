// Line-bounded reading of the tool's input, with messages that name the row and suggest the
// option that would have read it.
#include "input.h"

#include <cctype>
#include <string>

#include "cloud/csv_reader.h"
#include "host.h"

namespace {

// Turns delimited text into a point cloud plus the trimmed text of each coordinate, or throws an
// InputError that names the row. read_points makes one pass: read_line fetches a bounded line,
// split_fields cuts it, and each field is stored both as a number and as text. The first data row
// fixes the column count for the rest. The other helpers mostly word the error messages.
const char* const blanks = " \t\r\n";
const std::string byte_order_mark = "\xEF\xBB\xBF";

// Text of blanks alone gives an empty string. For " 1.50 " the first kept index is 1 and the last
// 4, so 4 characters are copied.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool has_letter(const std::string& text) {
    for (const char c : text) {
        // isalpha is undefined for negative values, which bytes above 127 become where char is
        // signed; hence the cast.
        if (std::isalpha(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

std::string row_text(std::size_t row) { return "row " + std::to_string(row); }

std::string delimiter_hint(const InputFormat& format) {
    if (format.whitespace) return "spaces or tabs";
    if (format.delimiter == '\t') return "tab";
    return std::string("'") + format.delimiter + "'";
}

std::string column_cut(const InputFormat& format) {
    if (format.whitespace) return "awk '{print $1, $2, $3}'";
    // cut splits at tabs by default, so no -d is needed.
    if (format.delimiter == '\t') return "cut -f1-3";
    return std::string("cut -d'") + format.delimiter + "' -f1-3";
}

}  // namespace

LineRead read_line(std::streambuf& in, std::string& line, std::size_t limit) {
    line.clear();
    using traits = std::streambuf::traits_type;
    for (;;) {
        const traits::int_type c = in.sbumpc();
        if (traits::eq_int_type(c, traits::eof()))
            return line.empty() ? LineRead::end : LineRead::line;
        const char ch = traits::to_char_type(c);
        if (ch == '\n') return LineRead::line;
        // a line ends at CR too (old Mac files), at CR LF once
        if (ch == '\r') {
            if (traits::eq_int_type(in.sgetc(), traits::to_int_type('\n'))) in.sbumpc();
            return LineRead::line;
        }
        if (ch == '\0') return LineRead::binary;
        if (line.size() == limit) return LineRead::too_long;
        line.push_back(ch);
    }
}

void split_fields(const std::string& line, const InputFormat& format,
                  std::vector<std::string>& fields) {
    fields.clear();
    if (!format.whitespace) {
        split(line, fields, format.delimiter);
        return;
    }
    std::size_t start = line.find_first_not_of(blanks);
    while (start != std::string::npos) {
        const std::size_t end = line.find_first_of(blanks, start);
        fields.push_back(
            line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Trailing blanks lead to npos too, so they add no empty field: " 1  2 " starts words at 1
        // and 4, then stops with two fields. A carriage return counts as a blank and vanishes the
        // same way.
        start = end == std::string::npos ? end : line.find_first_not_of(blanks, end);
    }
}

InputCloud read_points(std::istream& stream, const InputFormat& format) {
    InputCloud result;
    std::streambuf& in = *stream.rdbuf();
    std::string line;
    std::vector<std::string> fields;
    std::size_t columns = 0;    // of the first data row
    std::size_t first_row = 0;  // the row that set them

    host::PacedCheck check(16384);  // a file of millions of lines takes seconds
    for (std::size_t row = 1;; ++row) {
        check.tick();
        const LineRead got = read_line(in, line, max_line_bytes);
        if (got == LineRead::end) break;
        if (got == LineRead::binary) {
            throw InputError(row_text(row) +
                             ": holds a NUL byte; this is not a text file of points");
        }
        if (got == LineRead::too_long) {
            throw InputError(row_text(row) + ": longer than " + std::to_string(max_line_bytes) +
                             " bytes; this is not a file of points, one per line");
        }
        if (row == 1 && line.compare(0, byte_order_mark.size(), byte_order_mark) == 0) {
            line.erase(0, byte_order_mark.size());
        }
        if (row <= format.skip) continue;
        if (!line.empty() && line[0] == '#') continue;
        if (line.find_first_not_of(blanks) == std::string::npos) continue;

        split_fields(line, format, fields);
        if (fields.size() < 2) {
            throw InputError(row_text(row) + ": too few columns (" + std::to_string(fields.size()) +
                             "); the delimiter is " + delimiter_hint(format) +
                             ", set another with -delim");
        }
        if (fields.size() > 3) {
            throw InputError(row_text(row) + ": " + std::to_string(fields.size()) +
                             " columns, but a point has 2 (x, y) or 3 (x, y, z); select the "
                             "coordinate columns first, for instance with " +
                             column_cut(format));
        }
        if (columns == 0) {
            columns = fields.size();
            first_row = row;
        } else if (fields.size() != columns) {
            throw InputError(row_text(row) + ": " + std::to_string(fields.size()) +
                             " columns, but " + row_text(first_row) + " has " +
                             std::to_string(columns) + "; 2-D and 3-D points cannot be mixed");
        }

        double coords[3] = {0.0, 0.0, 0.0};
        for (std::size_t c = 0; c < columns; ++c) {
            try {
                coords[c] = stod(fields[c].c_str());
            } catch (const std::invalid_argument& e) {
                std::string message =
                    row_text(row) + " column " + std::to_string(c + 1) + ": " + e.what();
                if (result.cloud.empty() && has_letter(fields[c])) {
                    message += " (a header line? skip it with -skip " + std::to_string(row) + ")";
                }
                throw InputError(message);
            }
            result.coordinates.push_back(trimmed(fields[c]));
        }
        result.cloud.push_back(Point(coords[0], coords[1], coords[2], result.cloud.size()));
    }
    if (stream.bad()) throw InputError("the input could not be read to its end");
    result.cloud.set2d(columns == 2);
    return result;
}

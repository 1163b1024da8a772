// Reading point clouds from delimited text files: one point per line, two or three numeric
// columns, with comments, blank lines and leading lines to skip.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cloud/point.h"

// Appends the points of the file to `cloud`, numbering them from 0 in `index`, and marks
// the cloud two-dimensional when every point came from a two-column line. A file that
// cannot be opened or read throws a bare std::exception; a malformed line throws
// std::invalid_argument naming its row (and column). Points read before a failing line stay.
void load_csv_file(const char* filename, PointCloud& cloud, char delimiter, std::size_t skip);

// Appends the pieces of `text` between delimiters; a delimiter at the very end adds nothing.
void split(const std::string& text, std::vector<std::string>& fields, char delimiter);

// Strict conversion: the whole text, blanks around it aside, must be one decimal number.
// Throws std::invalid_argument("not a number") otherwise.
double stod(const char* text);

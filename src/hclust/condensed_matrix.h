// The condensed distance matrix: the strict upper triangle of a symmetric n x n matrix,
// row by row. Its size passes 2^31 long before n does, so every index is 64-bit.
#pragma once

#include <cstddef>

// Position of D(i, j), 0 <= i < j < n. i * (2n - 3 - i) is always even.
inline std::size_t condensed_index(std::size_t n, std::size_t i, std::size_t j) {
    return i * (2 * n - 3 - i) / 2 + j - 1;
}

// Number of elements of the matrix for n observations.
inline std::size_t condensed_size(std::size_t n) { return n < 2 ? 0 : n * (n - 1) / 2; }

// Read access by index pair, the smaller index first.
struct CondensedDistance {
    const double* values;
    std::size_t n;

    double operator()(std::size_t i, std::size_t j) const {
        return values[condensed_index(n, i, j)];
    }
};

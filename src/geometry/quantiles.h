// Order statistics of a list of values, found without sorting it all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The value at share q of the sorted values (of a non-empty v, whose order it changes).
inline double upper_quantile(std::vector<double>& v, double q) {
    const auto at =
        v.begin() + static_cast<std::ptrdiff_t>(std::min(
                        v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size()))));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

// The middle value: the one at half the count once sorted (the upper of the two middles of an
// even count). Of a non-empty v, whose order it changes.
inline double middle_value(std::vector<double>& v) { return upper_quantile(v, 0.5); }

// The median: the middle value of an odd count, the mean of the two middle values of an even
// one. Of a non-empty v.
inline double median(std::vector<double> v) {
    const std::size_t n = v.size();
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (n % 2 == 1) return *mid;
    const double upper = *mid;
    const double lower = *std::max_element(v.begin(), mid);
    return (lower + upper) / 2;
}

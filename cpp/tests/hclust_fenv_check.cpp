// NaN detection of the clustering core as a plain program, so that it can be compiled with
// R's package compiler and flags (see hclust_fenv_rflags.sh). Exits non-zero on a failure.
#include <cstdio>
#include <limits>
#include <vector>

#include "hclust/condensed_matrix.h"
#include "hclust/hclust.h"

int main() {
    const int n = 6;
    int failures = 0;
    for (int method = 0; method <= 3; ++method) {
        for (std::size_t at = 0; at < condensed_size(n); ++at) {
            std::vector<double> matrix(condensed_size(n));
            for (std::size_t k = 0; k < matrix.size(); ++k) matrix[k] = 1.0 + 0.1 * ((k * 7) % 15);
            matrix[at] = std::numeric_limits<double>::quiet_NaN();
            std::vector<int> merge(2 * (n - 1));
            std::vector<double> height(n - 1);
            bool thrown = false;
            try {
                hclust_fast(n, matrix.data(), method, merge.data(), height.data());
            } catch (const fenv_error&) {
                thrown = true;
            }
            if (thrown != (method != 0)) {
                std::printf("method %d, NaN at %zu: %s\n", method, at,
                            thrown ? "unexpected fenv_error" : "no fenv_error");
                ++failures;
            }
        }
    }
    std::printf("%s\n", failures == 0 ? "NaN detection ok" : "NaN detection FAILED");
    return failures == 0 ? 0 : 1;
}

#include "hclust/memory/matrix_buffer.h"

#include <cstdlib>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t huge_page = std::size_t(2) << 20;

}  // namespace

void MatrixBuffer::Free::operator()(double* p) const { std::free(p); }

MatrixBuffer::MatrixBuffer(std::size_t count) : count_(count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(double) - huge_page) {
        throw std::bad_alloc();
    }
    const std::size_t bytes = count * sizeof(double);
    void* p = nullptr;
#ifdef MADV_HUGEPAGE
    // Only worth it from a few huge pages on; the whole mapping must be huge-page aligned
    // for the kernel to back it with them from the first touch.
    if (bytes >= 4 * huge_page) {
        const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
        if (posix_memalign(&p, huge_page, rounded) == 0) {
            // advice only: without huge pages the matrix works the same, only slower
            madvise(p, rounded, MADV_HUGEPAGE);
        } else {
            p = nullptr;
        }
    }
#endif
    if (p == nullptr) p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    values_.reset(static_cast<double*>(p));
}

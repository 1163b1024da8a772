// Storage for a condensed distance matrix. A freshly allocated matrix is written once from
// end to end, and on 4 KiB pages the page faults of that first touch cost more than the
// distances written; where the system offers transparent huge pages the mapping asks for them.
#pragma once

#include <cstddef>
#include <memory>

class MatrixBuffer {
  public:
    // Room for `count` doubles, uninitialised. Throws std::bad_alloc when the system refuses.
    explicit MatrixBuffer(std::size_t count);

    double* data() const { return values_.get(); }
    std::size_t size() const { return count_; }

    // Gives the memory back before the owner goes out of scope.
    void release() {
        values_.reset();
        count_ = 0;
    }

  private:
    struct Free {
        void operator()(double* p) const;
    };
    std::unique_ptr<double[], Free> values_;
    std::size_t count_;
};

// The still active indices of an agglomeration as one ascending array. Scans run over it as
// a plain loop: no pointer chasing from one index to the next, so the loads of a scan can
// all be in flight at once, which is what a scan over a large matrix is limited by.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class ActiveIndices {
  public:
    // All of 0 ... n-1 active.
    explicit ActiveIndices(std::int32_t n) : indices_(static_cast<std::size_t>(n)) {
        for (std::int32_t i = 0; i < n; ++i) indices_[static_cast<std::size_t>(i)] = i;
    }

    // Removing from the middle moves the tail down: n^2/4 int moves over a whole
    // clustering, small next to the n^2/2 distances the scans read.
    void deactivate(std::int32_t i) { indices_.erase(indices_.begin() + position(i)); }

    // Position of the first active index >= i.
    std::size_t position(std::int32_t i) const {
        return static_cast<std::size_t>(std::lower_bound(indices_.begin(), indices_.end(), i) -
                                        indices_.begin());
    }

    const std::int32_t* data() const { return indices_.data(); }
    std::size_t size() const { return indices_.size(); }
    std::int32_t operator[](std::size_t k) const { return indices_[k]; }

  private:
    std::vector<std::int32_t> indices_;
};

// Merge steps as the clustering algorithms record them, and their conversion into the
// dendrogram layout of R's hclust (merge table, heights, leaf order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct merge_step {
    std::int32_t cluster_a;
    std::int32_t cluster_b;
    double distance;
};

// Steps order by distance alone.
inline bool operator<(const merge_step& a, const merge_step& b) { return a.distance < b.distance; }

// Room for n - 1 steps, filled from the front. A negative room (n <= 0) throws
// std::bad_array_new_length.
class cluster_result {
  public:
    explicit cluster_result(std::int32_t n)
        : steps_(new merge_step[static_cast<std::int64_t>(n) - 1]) {}

    void append(std::int32_t a, std::int32_t b, double distance) {
        steps_[count_++] = merge_step{a, b, distance};
    }

    std::size_t size() const { return count_; }
    merge_step& operator[](std::size_t i) { return steps_[i]; }
    const merge_step& operator[](std::size_t i) const { return steps_[i]; }
    merge_step* begin() { return steps_.get(); }
    merge_step* end() { return steps_.get() + count_; }

  private:
    std::unique_ptr<merge_step[]> steps_;
    std::size_t count_ = 0;
};

// Fills merge (2(n-1) ints, column by column), height (n-1) and order (n) from the n-1
// steps. presorted = false: the steps name any member of each side in any order; they are
// stably sorted by distance (reordering steps) and relabelled through a union-find.
// presorted = true: the steps are in merge order with labels n + i for the cluster of step i.
template <bool presorted>
void generate_R_dendrogram(int* merge, double* height, int* order, cluster_result& steps, int n);

// Left-to-right leaf order of a merge table, every row drawing its first entry on the left;
// row_size[i] is the number of observations under row i.
void order_nodes(int n, const int* merge, const int* row_size, int* order);

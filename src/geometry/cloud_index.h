// Points of a cloud near a place, for the steps after the cut that look at the cloud around a
// curve. The kd-tree is built on the first query, so a caller that never asks pays nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "cloud/point.h"
#include "kdtree/kdtree.h"

class CloudIndex {
  public:
    explicit CloudIndex(const PointCloud& cloud) : cloud_(cloud) {}
    // Cloud positions within r of (x, y, z), inclusive; overwritten by the next query.
    const std::vector<std::size_t>& within(double x, double y, double z, double r);

    // Builds the tree now, so that threads may share the const query below.
    void build();
    // The same positions into found; build() must have run. Safe from many threads at once,
    // each with its own found and scratch.
    void within(double x, double y, double z, double r, std::vector<std::size_t>& found,
                Kdtree::QueryScratch& scratch) const;

  private:
    const PointCloud& cloud_;
    std::vector<Kdtree::KdNode> entries_;
    std::unique_ptr<Kdtree::KdTree> tree_;
    std::vector<std::size_t> found_;
    Kdtree::QueryScratch scratch_;
};

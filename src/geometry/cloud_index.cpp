#include "geometry/cloud_index.h"

const std::vector<std::size_t>& CloudIndex::within(double x, double y, double z, double r) {
    if (!tree_) {
        entries_.reserve(cloud_.size());
        for (std::size_t i = 0; i < cloud_.size(); ++i)
            entries_.emplace_back(std::vector<double>{cloud_[i].x, cloud_[i].y, cloud_[i].z});
        tree_ = std::make_unique<Kdtree::KdTree>(&entries_, 2);
    }
    const double q[3] = {x, y, z};
    tree_->range_positions(q, 3, r, found_);
    return found_;
}

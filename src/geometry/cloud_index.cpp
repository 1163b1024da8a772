#include "geometry/cloud_index.h"

void CloudIndex::build() {
    if (tree_) return;
    entries_.reserve(cloud_.size());
    for (std::size_t i = 0; i < cloud_.size(); ++i)
        entries_.emplace_back(std::vector<double>{cloud_[i].x, cloud_[i].y, cloud_[i].z});
    tree_ = std::make_unique<Kdtree::KdTree>(&entries_, 2);
}

const std::vector<std::size_t>& CloudIndex::within(double x, double y, double z, double r) {
    build();
    within(x, y, z, r, found_, scratch_);
    return found_;
}

void CloudIndex::within(double x, double y, double z, double r, std::vector<std::size_t>& found,
                        Kdtree::QueryScratch& scratch) const {
    const double q[3] = {x, y, z};
    tree_->range_positions(q, 3, r, found, scratch);
}

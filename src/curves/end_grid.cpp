#include "curves/end_grid.h"

namespace {

// cell numbers beyond this are not worth a grid: the places are spread over more cells than
// any cloud has points
constexpr double max_cell_number = 1e12;
// a query box wider than this many cells a side visits every place instead
constexpr long long max_cells_across = 64;

}  // namespace

bool EndGrid::cell_of(Vec3 p, long long c[3]) const {
    const double v[3] = {p.x / cell_, p.y / cell_, p.z / cell_};
    for (int k = 0; k < 3; ++k) {
        if (!(std::fabs(v[k]) < max_cell_number)) return false;  // false for NaN
        c[k] = static_cast<long long>(std::floor(v[k]));
    }
    return true;
}

bool EndGrid::cell_range(Vec3 p, double r, long long lo[3], long long hi[3]) const {
    if (!(r >= 0) || !(r / cell_ < static_cast<double>(max_cells_across))) return false;
    return cell_of(p - Vec3{r, r, r}, lo) && cell_of(p + Vec3{r, r, r}, hi);
}

void EndGrid::add(std::size_t id, Vec3 p) {
    ++count_;
    long long c[3];
    if (!usable_) return;
    if (!cell_of(p, c)) {
        // one place out of reach of the cells: every query visits everything from now on
        usable_ = false;
        cells_.clear();
        return;
    }
    std::vector<std::size_t>& ids = cells_[key(c[0], c[1], c[2])];
    if (slot_.size() <= id) slot_.resize(id + 1);
    slot_[id] = ids.size();
    ids.push_back(id);
}

void EndGrid::remove(std::size_t id, Vec3 p) {
    long long c[3];
    if (!usable_ || id >= slot_.size() || !cell_of(p, c)) return;
    const auto it = cells_.find(key(c[0], c[1], c[2]));
    if (it == cells_.end()) return;
    std::vector<std::size_t>& ids = it->second;
    const std::size_t at = slot_[id];
    if (at >= ids.size() || ids[at] != id) return;
    ids[at] = ids.back();
    slot_[ids[at]] = at;
    ids.pop_back();
}

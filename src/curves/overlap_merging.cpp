#include "curves/overlap_merging.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <queue>
#include <utility>

#include "curves/curve_band.h"
#include "curves/piece_judgement.h"
#include "host.h"

namespace {

struct Overlap {
    std::size_t shared, smaller;  // points in both bands; of the smaller band
    std::size_t i, j;             // i < j
    // the queue's top: the largest share of the smaller band (cross-multiplied to stay
    // exact), then the lowest pieces
    bool operator<(const Overlap& o) const {
        const std::size_t mine = shared * o.smaller, theirs = o.shared * smaller;
        if (mine != theirs) return mine < theirs;
        return i != o.i ? i > o.i : j > o.j;
    }
};

}  // namespace

std::vector<std::vector<std::size_t>> merge_overlapping(std::vector<CoverPiece>& pieces,
                                                        const PointCloud& cloud, CloudIndex& index,
                                                        const CoverOptions& options) {
    std::vector<std::vector<std::size_t>> bands = curve_bands(pieces, cloud, index, options.band);
    std::vector<char> alive(pieces.size(), 1);
    std::vector<std::vector<std::size_t>> in(cloud.size());  // the bands each point lies in
    std::priority_queue<Overlap> queue;
    auto offer = [&](std::size_t i, std::size_t j, std::size_t shared) {
        const std::size_t smaller = std::min(bands[i].size(), bands[j].size());
        if (shared >= options.merging.min_shared &&
            static_cast<double>(shared) >= options.merging.min_share * smaller)
            queue.push({shared, smaller, std::min(i, j), std::max(i, j)});
    };
    // the band of piece b enters: it is paired with every live band it shares points with
    std::vector<std::size_t> count(pieces.size(), 0), met;
    auto enter = [&](std::size_t b) {
        if (!pieces[b].curve_like) return;
        for (std::size_t q : bands[b]) {
            for (std::size_t other : in[q]) {
                if (!alive[other]) continue;
                if (count[other]++ == 0) met.push_back(other);
            }
            in[q].push_back(b);
        }
        for (std::size_t other : met) {
            offer(b, other, count[other]);
            count[other] = 0;
        }
        met.clear();
    };
    for (std::size_t b = 0; b < pieces.size(); ++b) {
        host::check_interrupt_anywhere();
        enter(b);
    }

    bool merged = false;
    std::vector<double> nearest;  // curve_band's scratch, made at the first merge
    host::PacedCheck check(16);
    while (!queue.empty()) {
        check.tick();
        const Overlap o = queue.top();
        queue.pop();
        if (!alive[o.i] || !alive[o.j]) continue;
        std::vector<std::size_t> both;
        std::set_union(pieces[o.i].points.begin(), pieces[o.i].points.end(),
                       pieces[o.j].points.begin(), pieces[o.j].points.end(),
                       std::back_inserter(both));
        std::vector<CoverPiece> judged = split_and_judge(both, cloud, options);
        if (!one_curve(judged)) continue;
        alive[o.i] = alive[o.j] = 0;
        pieces.push_back(std::move(judged[0]));
        if (nearest.empty()) nearest.assign(cloud.size(), std::numeric_limits<double>::infinity());
        bands.push_back(curve_band(pieces.back(), cloud, index, nearest, options.band));
        alive.push_back(1);
        count.push_back(0);
        enter(pieces.size() - 1);
        merged = true;
    }
    if (!merged) return bands;
    std::vector<CoverPiece> kept;
    std::vector<std::vector<std::size_t>> kept_bands;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        if (alive[p]) {
            kept.push_back(std::move(pieces[p]));
            kept_bands.push_back(std::move(bands[p]));
        }
    pieces.swap(kept);
    return kept_bands;
}

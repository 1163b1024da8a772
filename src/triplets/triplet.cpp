// Triplet generation: for every point, the straightest pairs of its nearest neighbours that
// lie on either side of it.
#include "triplets/triplet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "host.h"
#include "kdtree/kdtree.h"
#include "parallel/blocks.h"
#include "parallel/thread_room.h"
#include "triplets/neighbour_line.h"

namespace {

// An accepted pair of one centre, by its places in the centre's neighbour list; the triplet
// itself is made only for the pairs that are kept.
struct candidate {
    double rank;  // the bend, or the chance of so straight a pair
    std::size_t a;
    std::size_t b;
};

constexpr double pi = 3.14159265358979323846;

// The chance that two directions at random bend by at most bend (1 - cos of the angle
// between them): uniform angles in a plane, uniform cosines in space.
double chance_of_bend(double bend, bool flat) {
    return flat ? std::acos(std::max(-1.0, 1.0 - bend)) / pi : bend / 2.0;
}

bool is_flat(const PointCloud& cloud) {
    if (cloud.is2d()) return true;
    for (const Point& p : cloud)
        if (p.z != cloud[0].z) return false;
    return true;
}

constexpr std::size_t block_points = 1024;  // points a thread takes at a time

}  // namespace

void generate_triplets(const PointCloud& cloud, std::vector<triplet>& triplets, std::size_t k,
                       std::size_t n, double a, bool skip_rungs, bool chance_ranked) {
    // The lean query reports positions in this vector, which are cloud positions, so the
    // entries need no payload.
    std::vector<Kdtree::KdNode> entries;
    entries.reserve(cloud.size());
    for (const Point& p : cloud)
        entries.emplace_back(p.as_vector(), nullptr, static_cast<std::int32_t>(p.index));
    Kdtree::KdTree tree(&entries, 2);
    const std::vector<LineDirection> lines =
        skip_rungs ? neighbour_lines(cloud, tree) : std::vector<LineDirection>();

    const bool ordered = cloud.isOrdered();
    const bool flat = chance_ranked && !cloud.empty() && is_flat(cloud);
    struct Buffers {
        std::vector<std::size_t> neighbours;
        std::vector<double> distances;
        std::vector<Point> towards;  // unit vector from the centre to each neighbour
        std::vector<candidate> candidates;
        Kdtree::QueryScratch scratch;
    };
    const int threads = usable_threads();
    std::vector<Buffers> buffers(static_cast<std::size_t>(threads));
    // each block's triplets apart, joined in block order: the order one thread gives
    const std::size_t blocks = (cloud.size() + block_points - 1) / block_points;
    std::vector<std::vector<triplet>> made(blocks);

    const auto centre = [&](std::size_t i, Buffers& b, std::vector<triplet>& out) {
        const Point& p = cloud[i];
        const double query[3] = {p.x, p.y, p.z};
        tree.k_nearest_positions(query, 3, k, b.neighbours, b.distances, b.scratch);
        const std::vector<std::size_t>& neighbours = b.neighbours;
        const std::vector<double>& distances = b.distances;
        std::vector<Point>& towards = b.towards;
        std::vector<candidate>& candidates = b.candidates;
        const std::size_t m = neighbours.size();
        if (m <= 1) return;

        towards.assign(m, Point());
        for (std::size_t l = 1; l < m; ++l) {
            const Point& q = cloud[neighbours[l]];
            towards[l] = (q - p) / (q - p).norm();
        }

        candidates.clear();
        // neighbours[0] is the centre itself or a duplicate of it
        for (std::size_t j = 1; j < m; ++j) {
            if (distances[j] == 0.0) continue;  // a duplicate of the centre
            const Point& pa = cloud[neighbours[j]];
            // The full index, not the kd-tree's 32-bit ordinal: indices such as time stamps
            // may exceed it, and a wrapped value would break the order rule.
            if (ordered && p.index < pa.index) continue;
            const Point u = (p - pa) / (p - pa).norm();
            for (std::size_t l = j + 1; l < m; ++l) {
                if (distances[l] == 0.0) continue;
                if (ordered && cloud[neighbours[l]].index < p.index) continue;
                const double bend = 1.0 - (u * towards[l]);
                if (!(a >= bend)) continue;  // false for NaN
                const double rank =
                    chance_ranked ? chance_of_bend(bend, flat) * static_cast<double>(l * l) : bend;
                candidates.push_back(candidate{rank, j, l});
            }
        }

        // Ranked by chance, the pairs of a wide neighbourhood are many (12,720 of 160
        // neighbours) and only the first few are kept: the best ones are put in order first,
        // the rest only where those do not suffice; ties go by the pair's neighbours, so that
        // both give one order.
        const std::size_t sorted =
            chance_ranked ? std::min(candidates.size(), 8 * n + 8) : candidates.size();
        const auto by_chance = [](const candidate& x, const candidate& y) {
            if (x.rank != y.rank) return x.rank < y.rank;
            return x.a != y.a ? x.a < y.a : x.b < y.b;
        };
        if (chance_ranked)
            std::partial_sort(candidates.begin(), candidates.begin() + sorted, candidates.end(),
                              by_chance);
        else
            std::sort(candidates.begin(), candidates.end(),
                      [](const candidate& x, const candidate& y) { return x.rank < y.rank; });
        std::size_t kept = 0;
        for (std::size_t c = 0; c < candidates.size() && kept < n; ++c) {
            if (c == sorted && chance_ranked)
                std::sort(candidates.begin() + sorted, candidates.end(), by_chance);
            const std::size_t ia = neighbours[candidates[c].a];
            const std::size_t ib = neighbours[candidates[c].b];
            if (skip_rungs) {
                const Point& axis = towards[candidates[c].b];
                if (runs_across(axis, lines[i]) && runs_across(axis, lines[ia]) &&
                    runs_across(axis, lines[ib]))
                    continue;
            }
            ++kept;
            const Point& pa = cloud[ia];
            const Point& pb = cloud[ib];
            triplet t;
            t.first_index = ia;
            t.middle_index = i;
            t.last_index = ib;
            t.centroid = ((pa + p) + pb) / 3.0;
            t.axis = towards[candidates[c].b];
            t.bend = chance_ranked ? 1.0 - (((p - pa) / (p - pa).norm()) * towards[candidates[c].b])
                                   : candidates[c].rank;
            out.push_back(std::move(t));
        }
    };
    for_each_block(cloud.size(), block_points, threads,
                   [&](std::size_t begin, std::size_t end, int thread) {
                       Buffers& b = buffers[static_cast<std::size_t>(thread)];
                       std::vector<triplet>& out = made[begin / block_points];
                       for (std::size_t i = begin; i < end; ++i) centre(i, b, out);
                   });
    std::size_t total = triplets.size();
    for (const auto& m : made) total += m.size();
    triplets.reserve(total);
    for (auto& m : made) {
        triplets.insert(triplets.end(), std::make_move_iterator(m.begin()),
                        std::make_move_iterator(m.end()));
        std::vector<triplet>().swap(m);
    }
}

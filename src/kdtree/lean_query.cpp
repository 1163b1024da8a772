// The lean forms of the kd-tree queries used on the library's hot paths: the same depth-first
// search as the public queries, node for node and heap operation for heap operation, over the
// tree's flat coordinate array, reporting caller positions into reused buffers.
#include <algorithm>
#include <cfloat>

#include "kdtree/distance_kernels.h"
#include "kdtree/kdtree.h"

namespace Kdtree {

namespace {

// The distance every caller in the library uses, without a virtual call per coordinate.
struct SquaredEuclidean3 {
    // A compile-time constant under the same name as AnyDistance's run-time member, so LeanSearch
    // reads g.dims from either geometry and its loops over coordinates get a fixed bound of 3
    // here.
    static constexpr std::size_t dims = 3;
    double distance(const double* p, const double* q) const {
        return kernels::l2_distance(p, q, 3, nullptr);
    }
    // The coordinate index only selects a weight, and there are none here, so it is ignored.
    double coordinate_distance(double x, double y, std::size_t) const {
        return kernels::l2_coordinate(x, y, 0, nullptr);
    }
};

// The general geometry, which picks the formula at run time. Every kind other than 0 and 1 falls
// through to squared Euclidean distance.
struct AnyDistance {
    int kind;
    const double* weights;  // null when unweighted
    std::size_t dims;
    double distance(const double* p, const double* q) const {
        if (kind == 0) return kernels::l0_distance(p, q, dims, weights);
        if (kind == 1) return kernels::l1_distance(p, q, dims, weights);
        return kernels::l2_distance(p, q, dims, weights);
    }
    double coordinate_distance(double x, double y, std::size_t i) const {
        // Kinds 0 and 1 share one coordinate term, the absolute difference; they differ only in
        // how distance() combines the terms, by maximum or by sum.
        return kind == 0 || kind == 1 ? kernels::l0_coordinate(x, y, i, weights)
                                      : kernels::l2_coordinate(x, y, i, weights);
    }
};

// Walks the implicit tree (see kdtree_node) over the node coordinates, keeping the box of
// the node being visited in lo and hi, cut on the way down and restored on the way up.
template <class Geometry>
class LeanSearch {
public:
    LeanSearch(const Geometry& geometry, const double* coords, const double* point, double* lo,
               double* hi)
        : g(geometry), coords(coords), point(point), lo(lo), hi(hi) {}

    // Mirrors KdTree::neighbor_search, with heap a vector under the heap algorithms that the
    // standard priority queue is defined by.
    bool nearest(std::size_t begin, std::size_t end, std::size_t split, std::size_t k,
                 std::vector<nn4heap>& heap) {
        // Needs begin < end and k >= 1, with lo and hi holding the box of this range. The midpoint
        // must be the one build_tree used, because nothing else records where a subtree's node
        // lies: [0, 5) has node 2, low child [0, 2) and high child [3, 5).
        const std::size_t node = (begin + end) / 2;
        const double* c = coords + node * g.dims;
        const double d = g.distance(point, c);
        if (heap.size() < k) {
            // Until k candidates are held every node is taken, whatever its distance. After that
            // the top of the heap is the k-th best so far, and only a strictly nearer node
            // replaces it, so among equal distances the one visited first stays.
            heap.push_back(nn4heap{node, d});
            std::push_heap(heap.begin(), heap.end(), compare_nn4heap());
        } else if (d < heap.front().dist) {
            std::pop_heap(heap.begin(), heap.end(), compare_nn4heap());
            heap.back() = nn4heap{node, d};
            std::push_heap(heap.begin(), heap.end(), compare_nn4heap());
        }

        // Cycles through the coordinates as depth % dims does in build_tree; with three of them
        // the splits run 0, 1, 2, 0.
        const std::size_t next = split + 1 == g.dims ? 0 : split + 1;
        const double cut = c[split];
        const bool has_low = node > begin;
        const bool has_high = end - node > 1;
        double radius;
        // The side of the cut that holds the point is searched first, without a test, since it
        // tends to shrink the radius before the other side is judged. A point exactly on the cut
        // goes high first; entries equal to the cut may lie on either side.
        if (point[split] < cut) {
            if (has_low && low_child(begin, node, split, next, cut, k, heap)) return true;
            // Read only after the near child has been searched, so that its finds count. While the
            // heap is short of k the radius is DBL_MAX, so that a far child is not skipped for
            // lack of candidates.
            radius = heap.size() < k ? DBL_MAX : heap.front().dist;
            if (has_high && high_child_if_near(node, end, split, next, cut, radius, k, heap))
                return true;
        } else {
            if (has_high && high_child(node, end, split, next, cut, k, heap)) return true;
            radius = heap.size() < k ? DBL_MAX : heap.front().dist;
            if (has_low && low_child_if_near(begin, node, split, next, cut, radius, k, heap))
                return true;
        }
        // The far child may have filled the heap or brought nearer candidates, so the radius is
        // refreshed before the stopping test. A true result passes up through every caller and
        // ends the whole search.
        if (heap.size() == k) radius = heap.front().dist;
        return ball_within(radius);
    }

    // Reports a node before its children and the low child before the high one, so a tree of five
    // nodes is visited as 2, 1, 0, 4, 3 when nothing is skipped. That sequence is the order of the
    // results, which are not sorted by distance.
    void within(std::size_t begin, std::size_t end, std::size_t split, double r,
                const std::size_t* entry_position, std::vector<std::size_t>& positions) {
        const std::size_t node = (begin + end) / 2;
        const double* c = coords + node * g.dims;
        if (g.distance(point, c) <= r) positions.push_back(entry_position[node]);
        const std::size_t next = split + 1 == g.dims ? 0 : split + 1;
        const double cut = c[split];
        if (node > begin) {
            const double saved = hi[split];
            // Only one side of the box changes on the way down, so one saved number is enough to
            // restore it. The high child below relies on the restored value.
            hi[split] = cut;
            if (overlaps_ball(r)) within(begin, node, next, r, entry_position, positions);
            hi[split] = saved;
        }
        if (end - node > 1) {
            const double saved = lo[split];
            lo[split] = cut;
            if (overlaps_ball(r)) within(node + 1, end, next, r, entry_position, positions);
            lo[split] = saved;
        }
    }

private:
    bool low_child(std::size_t begin, std::size_t node, std::size_t split, std::size_t next,
                   double cut, std::size_t k, std::vector<nn4heap>& heap) {
        const double saved = hi[split];
        hi[split] = cut;
        // The result is held in a variable so that the box is restored even when the search is
        // about to stop.
        const bool done = nearest(begin, node, next, k, heap);
        hi[split] = saved;
        return done;
    }

    bool high_child(std::size_t node, std::size_t end, std::size_t split, std::size_t next,
                    double cut, std::size_t k, std::vector<nn4heap>& heap) {
        const double saved = lo[split];
        lo[split] = cut;
        const bool done = nearest(node + 1, end, next, k, heap);
        lo[split] = saved;
        return done;
    }

    bool low_child_if_near(std::size_t begin, std::size_t node, std::size_t split,
                           std::size_t next, double cut, double radius, std::size_t k,
                           std::vector<nn4heap>& heap) {
        const double saved = hi[split];
        hi[split] = cut;
        // The test has to follow the cut: it asks about the child's box, not the parent's.
        const bool done = overlaps_ball(radius) && nearest(begin, node, next, k, heap);
        hi[split] = saved;
        return done;
    }

    bool high_child_if_near(std::size_t node, std::size_t end, std::size_t split,
                            std::size_t next, double cut, double radius, std::size_t k,
                            std::vector<nn4heap>& heap) {
        const double saved = lo[split];
        lo[split] = cut;
        const bool done = overlaps_ball(radius) && nearest(node + 1, end, next, k, heap);
        lo[split] = saved;
        return done;
    }

    // Adds up, over the coordinates where the point lies outside the box, the distance to the
    // nearer face. For squared Euclidean distance, a point at (0, 0, 0) and a box from (1, 2, -1)
    // to (4, 4, 1) give 1 + 4 + 0 = 5.
    bool overlaps_ball(double dist) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < g.dims; ++i) {
            if (point[i] < lo[i])
                sum += g.coordinate_distance(point[i], lo[i], i);
            else if (point[i] > hi[i])
                sum += g.coordinate_distance(point[i], hi[i], i);
            // Equality does not exclude the box, in keeping with the inclusive radius of the range
            // query.
            if (sum > dist) return false;
        }
        return true;
    }

    // True when each face is farther from the point than dist. With squared distances, a
    // coordinate of 5 between faces at 2 and 9 gives 9 and 16, so a radius of 8 passes and a
    // radius of 9 does not.
    bool ball_within(double dist) const {
        for (std::size_t i = 0; i < g.dims; ++i)
            if (g.coordinate_distance(point[i], lo[i], i) <= dist ||
                g.coordinate_distance(point[i], hi[i], i) <= dist)
                return false;
        return true;
    }

    const Geometry g;
    const double* const coords;
    const double* const point;
    double* const lo;
    double* const hi;
};

template <class Geometry>
void nearest_positions(const Geometry& g, const double* coords, std::size_t count,
                       const std::vector<double>& bounds_low,
                       const std::vector<double>& bounds_high, double* box, const double* point,
                       std::size_t k, std::vector<nn4heap>& heap) {
    heap.clear();
    // No more than count candidates can ever be held, so a huge k does not reserve memory for
    // entries that do not exist.
    heap.reserve(k < count ? k : count);
    // With fewer entries than k all of them belong to the result, so no search is needed: k = 10
    // over 4 entries yields 4. When k equals count the search below still runs.
    if (count < k) {
        for (std::size_t i = 0; i < count; ++i) {
            heap.push_back(nn4heap{i, g.distance(coords + i * g.dims, point)});
            std::push_heap(heap.begin(), heap.end(), compare_nn4heap());
        }
        return;
    }
    // The search cuts the box in place, so it works on a copy and leaves the tree's own bounds
    // intact. The low corner fills the first dims values, the high corner the rest.
    std::copy(bounds_low.begin(), bounds_low.end(), box);
    std::copy(bounds_high.begin(), bounds_high.end(), box + g.dims);
    LeanSearch<Geometry>(g, coords, point, box, box + g.dims).nearest(0, count, 0, k, heap);
}

template <class Geometry>
void positions_within(const Geometry& g, const double* coords, std::size_t count,
                      const std::vector<double>& bounds_low,
                      const std::vector<double>& bounds_high, double* box, const double* point,
                      double r, const std::size_t* entry_position,
                      std::vector<std::size_t>& positions) {
    std::copy(bounds_low.begin(), bounds_low.end(), box);
    std::copy(bounds_high.begin(), bounds_high.end(), box + g.dims);
    LeanSearch<Geometry>(g, coords, point, box, box + g.dims)
        .within(0, count, 0, r, entry_position, positions);
}

}  // namespace

void KdTree::k_nearest_positions(const double* point, std::size_t point_dims, std::size_t k,
                                 std::vector<std::size_t>& positions,
                                 std::vector<double>& distances) {
    positions.clear();
    distances.clear();
    // Returns before the dimension check, so k = 0 gives empty results for a point of any
    // dimension. It also keeps k = 0 from the search, which would read the top of an empty heap.
    if (k == 0) return;
    check_dimension(point_dims);

    // Both branches reach the same kernels with the same arguments, so the choice affects speed
    // and not the distances.
    if (distance_kind == 2 && !metric_weighted && dims == 3) {
        double box[6];
        nearest_positions(SquaredEuclidean3(), node_coords.data(), nodes.size(), bounds_low,
                          bounds_high, box, point, k, lean_heap);
    } else {
        nearest_positions(
            AnyDistance{distance_kind, metric_weighted ? metric_weights.data() : nullptr, dims},
            node_coords.data(), nodes.size(), bounds_low, bounds_high, lean_box.data(), point, k,
            lean_heap);
    }

    // Popping the heap to empty in place leaves it nearest first, as the public query's
    // pop-then-reverse does.
    for (std::size_t left = lean_heap.size(); left > 1; --left)
        std::pop_heap(lean_heap.begin(), lean_heap.begin() + static_cast<std::ptrdiff_t>(left),
                      compare_nn4heap());
    for (const nn4heap& c : lean_heap) {
        // Candidates carry tree positions; entry_position turns them into positions in the
        // caller's entry vector.
        positions.push_back(entry_position[c.node_pos]);
        distances.push_back(c.dist);
    }
}

void KdTree::range_positions(const double* point, std::size_t point_dims, double r,
                             std::vector<std::size_t>& positions) {
    positions.clear();
    check_dimension(point_dims);
    // Distances of kind 2 carry no square root, so the radius is squared once here: r = 3 is
    // compared as 9.
    if (distance_kind == 2) r = r * r;

    if (distance_kind == 2 && !metric_weighted && dims == 3) {
        double box[6];
        positions_within(SquaredEuclidean3(), node_coords.data(), nodes.size(), bounds_low,
                         bounds_high, box, point, r, entry_position.data(), positions);
    } else {
        positions_within(
            AnyDistance{distance_kind, metric_weighted ? metric_weights.data() : nullptr, dims},
            node_coords.data(), nodes.size(), bounds_low, bounds_high, lean_box.data(), point, r,
            entry_position.data(), positions);
    }
}

}  // namespace Kdtree

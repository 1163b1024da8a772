// The one depth-first search behind every kd-tree query, over the tree's flat coordinate array,
// and the lean queries that report its caller positions into reused buffers.
#include <algorithm>
#include <cfloat>

#include "kdtree/distance_kernels.h"
#include "kdtree/kdtree.h"

namespace Kdtree {

namespace {

inline void prefetch(const double* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// The distance every caller in the library uses, written out for three coordinates; each
// function computes exactly what the generic loops below compute for DistanceL2.
struct SquaredEuclidean3 {
    static constexpr std::size_t dims = 3;
    static double square(double t) { return t * t; }

    double distance(const double* p, const double* q) const {
        double s = 0.0;
        s += square(p[0] - q[0]);
        s += square(p[1] - q[1]);
        s += square(p[2] - q[2]);
        return s;
    }
    double coordinate_distance(double x, double y, std::size_t) const { return square(x - y); }

    // the loops of AnyDistance, unrolled by hand
    bool bounds_overlap_ball(const double* p, const double* lo, const double* hi,
                             double dist) const {
        double sum = 0.0;
        if (p[0] < lo[0])
            sum += square(p[0] - lo[0]);
        else if (p[0] > hi[0])
            sum += square(p[0] - hi[0]);
        if (sum > dist) return false;
        if (p[1] < lo[1])
            sum += square(p[1] - lo[1]);
        else if (p[1] > hi[1])
            sum += square(p[1] - hi[1]);
        if (sum > dist) return false;
        if (p[2] < lo[2])
            sum += square(p[2] - lo[2]);
        else if (p[2] > hi[2])
            sum += square(p[2] - hi[2]);
        return !(sum > dist);
    }
    bool ball_within_bounds(const double* p, const double* lo, const double* hi,
                            double dist) const {
        return !(square(p[0] - lo[0]) <= dist || square(p[0] - hi[0]) <= dist ||
                 square(p[1] - lo[1]) <= dist || square(p[1] - hi[1]) <= dist ||
                 square(p[2] - lo[2]) <= dist || square(p[2] - hi[2]) <= dist);
    }
    bool bounds_tight() const { return true; }
    bool box_at_least(const double* p, const double* lo, const double* hi, double dist) const {
        double sum = 0.0;
        if (p[0] < lo[0])
            sum += square(p[0] - lo[0]);
        else if (p[0] > hi[0])
            sum += square(p[0] - hi[0]);
        if (sum >= dist) return true;
        if (p[1] < lo[1])
            sum += square(p[1] - lo[1]);
        else if (p[1] > hi[1])
            sum += square(p[1] - hi[1]);
        if (sum >= dist) return true;
        if (p[2] < lo[2])
            sum += square(p[2] - lo[2]);
        else if (p[2] > hi[2])
            sum += square(p[2] - hi[2]);
        return sum >= dist;
    }
    bool inside_faces_at_least(const double* p, const double* lo, const double* hi,
                               double dist) const {
        for (std::size_t i = 0; i < 3; ++i)
            if (!(lo[i] <= p[i] && p[i] <= hi[i] && square(p[i] - lo[i]) >= dist &&
                  square(p[i] - hi[i]) >= dist))
                return false;
        return true;
    }
};

// Any distance the tree can hold, computed as the distance classes compute it.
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
        return kind == 0 || kind == 1 ? kernels::l0_coordinate(x, y, i, weights)
                                      : kernels::l2_coordinate(x, y, i, weights);
    }
    bool bounds_overlap_ball(const double* p, const double* lo, const double* hi,
                             double dist) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < dims; ++i) {
            if (p[i] < lo[i])
                sum += coordinate_distance(p[i], lo[i], i);
            else if (p[i] > hi[i])
                sum += coordinate_distance(p[i], hi[i], i);
            if (sum > dist) return false;
        }
        return true;
    }
    bool ball_within_bounds(const double* p, const double* lo, const double* hi,
                            double dist) const {
        for (std::size_t i = 0; i < dims; ++i)
            if (coordinate_distance(p[i], lo[i], i) <= dist ||
                coordinate_distance(p[i], hi[i], i) <= dist)
                return false;
        return true;
    }
    // The box's sum is a lower bound of the distances of its entries only for the sums of
    // terms that grow with the difference: not for L0's maximum, nor with weights (which may
    // be negative).
    bool bounds_tight() const { return kind != 0 && weights == nullptr; }
    bool box_at_least(const double* p, const double* lo, const double* hi, double dist) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < dims; ++i) {
            if (p[i] < lo[i])
                sum += coordinate_distance(p[i], lo[i], i);
            else if (p[i] > hi[i])
                sum += coordinate_distance(p[i], hi[i], i);
            if (sum >= dist) return true;
        }
        return sum >= dist;
    }
    bool inside_faces_at_least(const double* p, const double* lo, const double* hi,
                               double dist) const {
        for (std::size_t i = 0; i < dims; ++i)
            if (!(lo[i] <= p[i] && p[i] <= hi[i] && coordinate_distance(p[i], lo[i], i) >= dist &&
                  coordinate_distance(p[i], hi[i], i) >= dist))
                return false;
        return true;
    }
};

// The candidates as the k-nearest query defines them: a max-heap under the standard heap
// algorithms that std::priority_queue is defined by, so equal distances come out in the order
// that popping a priority queue gives.
class HeapCandidates {
  public:
    HeapCandidates(std::vector<nn4heap>& store, std::size_t k) : heap(store), k(k) { heap.clear(); }
    bool full() const { return heap.size() == k; }
    double farthest() const { return heap.front().dist; }
    bool offer(std::size_t node, double d) {
        if (heap.size() < k) {
            heap.push_back(nn4heap{node, d});
            std::push_heap(heap.begin(), heap.end(), compare_nn4heap());
        } else if (d < heap.front().dist) {
            std::pop_heap(heap.begin(), heap.end(), compare_nn4heap());
            heap.back() = nn4heap{node, d};
            std::push_heap(heap.begin(), heap.end(), compare_nn4heap());
        }
        return true;
    }
    // Pops the heap to empty in place, which leaves it nearest first as popping a priority
    // queue and reversing does.
    std::size_t finish() {
        for (std::size_t left = heap.size(); left > 1; --left)
            std::pop_heap(heap.begin(), heap.begin() + static_cast<std::ptrdiff_t>(left),
                          compare_nn4heap());
        return heap.size();
    }

  private:
    std::vector<nn4heap>& heap;
    const std::size_t k;
};

// Faster candidates kept in ascending order. The distances a query holds and so the nodes it
// visits depend only on distance values, never on which of two equal candidates the heap
// drops or lists first; those choices matter only when distances tie. So these candidates
// give up at the first tie or NaN (offer or finish answers false) and the caller repeats the
// query with HeapCandidates; without one they hold exactly what the heap would.
class SortedCandidates {
  public:
    SortedCandidates(std::vector<nn4heap>& store, std::size_t k) : k(k) {
        if (store.size() < k) store.resize(k);
        c = store.data();
    }
    bool full() const { return count == k; }
    double farthest() const { return c[count - 1].dist; }
    bool offer(std::size_t node, double d) {
        if (d != d) return give_up();
        std::size_t i;
        if (count < k) {
            i = count++;
        } else if (d < c[count - 1].dist) {
            if (count > 1 && c[count - 2].dist == c[count - 1].dist) return give_up();
            i = count - 1;
        } else {
            return true;
        }
        for (; i > 0 && c[i - 1].dist > d; --i) c[i] = c[i - 1];
        c[i] = nn4heap{node, d};
        return true;
    }
    bool finish() const {
        if (gave_up) return false;
        for (std::size_t i = 1; i < count; ++i)
            if (c[i - 1].dist == c[i].dist) return false;
        return true;
    }
    std::size_t size() const { return count; }

  private:
    bool give_up() {
        gave_up = true;
        return false;
    }

    nn4heap* c;
    std::size_t count = 0;
    const std::size_t k;
    bool gave_up = false;
};

// Offers only the entries that pass the filter; the others are still walked through, as their
// subtrees may hold entries that pass.
template <class Candidates>
class FilteredCandidates {
  public:
    FilteredCandidates(Candidates& inner, const KdNodePredicate& pass,
                       const std::vector<KdNode>& nodes, const std::size_t* entry_position)
        : inner(inner), pass(pass), nodes(nodes), entry_position(entry_position) {}
    bool full() const { return inner.full(); }
    double farthest() const { return inner.farthest(); }
    bool offer(std::size_t node, double d) {
        return !pass(nodes[entry_position[node]]) || inner.offer(node, d);
    }

  private:
    Candidates& inner;
    const KdNodePredicate& pass;
    const std::vector<KdNode>& nodes;
    const std::size_t* entry_position;
};

// Walks the implicit tree (see kdtree.h) over the node coordinates, keeping the box of
// the node being visited in lo and hi, cut on the way down and restored on the way up.
//
// A tight search does less of the walk and finds the same: once all k candidates are held, an
// entry at the farthest one's distance or beyond changes nothing (ties do not displace), so
// it skips a far child whose box is no nearer than that, and it ends where the point lies in
// the node's box and every face of the box is that far (every entry outside the subtree lies
// beyond a face). The candidates then go through the same offers in the same order, and the
// plain search's own end is kept, so results and tie order stay those of the plain search;
// on identical or evenly spaced points, where every distance ties, the plain search visits
// nearly the whole tree for every query. Not for filtered queries: their filter must be asked
// about every entry the plain search visits.
template <class Geometry>
class Search {
  public:
    Search(const Geometry& geometry, const double* coords, const double* point, double* lo,
           double* hi, bool tight = false)
        : g(geometry), coords(coords), point(point), lo(lo), hi(hi), tight(tight) {}

    // Answers true when the search is finished: the ball of the k-th distance lies inside the
    // node's box, so no other part of the tree can hold a nearer entry; or the candidates gave
    // up.
    template <class Candidates>
    bool neighbor_search(std::size_t begin, std::size_t end, std::size_t split, Candidates& cands) {
        const std::size_t node = (begin + end) / 2;
        const double* c = coords + node * g.dims;
        ++visited;
        // both children are likely visited next: fetch their coordinates meanwhile
        prefetch(coords + ((begin + node) / 2) * g.dims);
        prefetch(coords + ((node + 1 + end) / 2) * g.dims);
        if (!cands.offer(node, g.distance(point, c))) return true;

        const std::size_t next = split + 1 == g.dims ? 0 : split + 1;
        const double cut = c[split];
        const bool has_low = node > begin;
        const bool has_high = end - node > 1;
        double radius;
        if (point[split] < cut) {
            if (has_low) {
                const double saved = hi[split];
                hi[split] = cut;
                const bool done = descend(begin, node, next, cands);
                hi[split] = saved;
                if (done) return true;
            }
            radius = cands.full() ? cands.farthest() : DBL_MAX;
            if (has_high) {
                const double saved = lo[split];
                lo[split] = cut;
                const bool done =
                    reaches(radius, cands.full()) && descend(node + 1, end, next, cands);
                lo[split] = saved;
                if (done) return true;
            }
        } else {
            if (has_high) {
                const double saved = lo[split];
                lo[split] = cut;
                const bool done = descend(node + 1, end, next, cands);
                lo[split] = saved;
                if (done) return true;
            }
            radius = cands.full() ? cands.farthest() : DBL_MAX;
            if (has_low) {
                const double saved = hi[split];
                hi[split] = cut;
                const bool done =
                    reaches(radius, cands.full()) && descend(begin, node, next, cands);
                hi[split] = saved;
                if (done) return true;
            }
        }
        if (cands.full()) radius = cands.farthest();
        return finished(radius, cands.full());
    }

    // A leaf is visited in place; it saves a call on about half of all visits.
    template <class Candidates>
    bool descend(std::size_t begin, std::size_t end, std::size_t split, Candidates& cands) {
        if (end - begin != 1) return neighbor_search(begin, end, split, cands);
        ++visited;
        if (!cands.offer(begin, g.distance(point, coords + begin * g.dims))) return true;
        return cands.full() ? finished(cands.farthest(), true) : finished(DBL_MAX, false);
    }

    // Pre-order, so the positions come in tree order: a node, its low subtree, its high subtree.
    void range_search(std::size_t begin, std::size_t end, std::size_t split, double r,
                      const std::size_t* entry_position, std::vector<std::size_t>& positions) {
        const std::size_t node = (begin + end) / 2;
        const double* c = coords + node * g.dims;
        ++visited;
        if (g.distance(point, c) <= r) positions.push_back(entry_position[node]);
        const std::size_t next = split + 1 == g.dims ? 0 : split + 1;
        const double cut = c[split];
        if (node > begin) {
            const double saved = hi[split];
            hi[split] = cut;
            if (g.bounds_overlap_ball(point, lo, hi, r))
                range_search(begin, node, next, r, entry_position, positions);
            hi[split] = saved;
        }
        if (end - node > 1) {
            const double saved = lo[split];
            lo[split] = cut;
            if (g.bounds_overlap_ball(point, lo, hi, r))
                range_search(node + 1, end, next, r, entry_position, positions);
            lo[split] = saved;
        }
    }

    std::size_t visited = 0;  // nodes looked at

  private:
    // Whether the box in lo, hi may hold an entry nearer than radius.
    bool reaches(double radius, bool full) const {
        if (tight && full) return !g.box_at_least(point, lo, hi, radius);
        return g.bounds_overlap_ball(point, lo, hi, radius);
    }
    // Whether no entry outside the subtree of the box in lo, hi can be nearer than radius.
    bool finished(double radius, bool full) const {
        return g.ball_within_bounds(point, lo, hi, radius) ||
               (tight && full && g.inside_faces_at_least(point, lo, hi, radius));
    }

    const Geometry g;
    const double* const coords;
    const double* const point;
    double* const lo;
    double* const hi;
    const bool tight;
};

struct Tree {
    const double* coords;
    std::size_t count;
    const std::vector<double>& bounds_low;
    const std::vector<double>& bounds_high;
    const std::size_t* entry_position;
    const std::vector<KdNode>& nodes;
};

// Returns the number of nodes visited.
template <class Geometry>
std::size_t search_nearest(const Geometry& g, const Tree& t, double* box, const double* point,
                           std::size_t k, const KdNodePredicate* pass, std::vector<nn4heap>& store,
                           std::vector<std::size_t>& positions, std::vector<double>& distances) {
    const auto report = [&](const nn4heap* c, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            positions.push_back(t.entry_position[c[i].node_pos]);
            distances.push_back(c[i].dist);
        }
    };
    const auto reset_box = [&] {
        std::copy(t.bounds_low.begin(), t.bounds_low.end(), box);
        std::copy(t.bounds_high.begin(), t.bounds_high.end(), box + g.dims);
    };
    Search<Geometry> search(g, t.coords, point, box, box + g.dims, !pass && g.bounds_tight());

    // A filter goes straight to the heap: repeating the search would call it twice on an entry.
    if (t.count >= k && !pass) {
        SortedCandidates sorted(store, k);
        reset_box();
        search.neighbor_search(0, t.count, 0, sorted);
        if (sorted.finish()) {
            report(store.data(), sorted.size());
            return search.visited;
        }
    }

    HeapCandidates heap(store, k);
    if (t.count < k) {
        // too few entries for the tree to prune anything: scan them in tree order
        for (std::size_t i = 0; i < t.count; ++i)
            if (!pass || (*pass)(t.nodes[t.entry_position[i]]))
                heap.offer(i, g.distance(t.coords + i * g.dims, point));
        search.visited += t.count;
    } else if (pass) {
        FilteredCandidates<HeapCandidates> filtered(heap, *pass, t.nodes, t.entry_position);
        reset_box();
        search.neighbor_search(0, t.count, 0, filtered);
    } else {
        reset_box();
        search.neighbor_search(0, t.count, 0, heap);
    }
    report(store.data(), heap.finish());
    return search.visited;
}

template <class Geometry>
std::size_t search_range(const Geometry& g, const Tree& t, double* box, const double* point,
                         double r, std::vector<std::size_t>& positions) {
    std::copy(t.bounds_low.begin(), t.bounds_low.end(), box);
    std::copy(t.bounds_high.begin(), t.bounds_high.end(), box + g.dims);
    Search<Geometry> search(g, t.coords, point, box, box + g.dims);
    search.range_search(0, t.count, 0, r, t.entry_position, positions);
    return search.visited;
}

}  // namespace

void KdTree::nearest_positions(const double* point, std::size_t point_dims, std::size_t k,
                               const KdNodePredicate* pass, std::vector<std::size_t>& positions,
                               std::vector<double>& distances, QueryScratch& scratch) const {
    positions.clear();
    distances.clear();
    scratch.visits = 0;
    if (k == 0) return;
    check_dimension(point_dims);

    const Tree t{node_coords.data(), nodes.size(),          bounds_low,
                 bounds_high,        entry_position.data(), nodes};
    if (distance_kind == 2 && !weighted && dims == 3) {
        double box[6];
        scratch.visits = search_nearest(SquaredEuclidean3(), t, box, point, k, pass,
                                        scratch.candidates, positions, distances);
    } else {
        const AnyDistance g{distance_kind, weighted ? weights.data() : nullptr, dims};
        scratch.box.resize(2 * dims);
        scratch.visits = search_nearest(g, t, scratch.box.data(), point, k, pass,
                                        scratch.candidates, positions, distances);
    }
}

void KdTree::k_nearest_positions(const double* point, std::size_t point_dims, std::size_t k,
                                 std::vector<std::size_t>& positions,
                                 std::vector<double>& distances) {
    nearest_positions(point, point_dims, k, nullptr, positions, distances, scratch);
}

void KdTree::k_nearest_positions(const double* point, std::size_t point_dims, std::size_t k,
                                 std::vector<std::size_t>& positions,
                                 std::vector<double>& distances,
                                 QueryScratch& caller_scratch) const {
    nearest_positions(point, point_dims, k, nullptr, positions, distances, caller_scratch);
}

void KdTree::range_positions(const double* point, std::size_t point_dims, double r,
                             std::vector<std::size_t>& positions) {
    const KdTree& tree = *this;
    tree.range_positions(point, point_dims, r, positions, scratch);
}

void KdTree::range_positions(const double* point, std::size_t point_dims, double r,
                             std::vector<std::size_t>& positions,
                             QueryScratch& caller_scratch) const {
    positions.clear();
    caller_scratch.visits = 0;
    check_dimension(point_dims);
    if (distance_kind == 2) r = r * r;

    const Tree t{node_coords.data(), nodes.size(),          bounds_low,
                 bounds_high,        entry_position.data(), nodes};
    if (distance_kind == 2 && !weighted && dims == 3) {
        double box[6];
        caller_scratch.visits = search_range(SquaredEuclidean3(), t, box, point, r, positions);
    } else {
        const AnyDistance g{distance_kind, weighted ? weights.data() : nullptr, dims};
        caller_scratch.box.resize(2 * dims);
        caller_scratch.visits = search_range(g, t, caller_scratch.box.data(), point, r, positions);
    }
}

}  // namespace Kdtree

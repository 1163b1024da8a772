// Borůvka's rounds over the kd-tree of lines. A vertex's lightest edge to another component is
// the first entry of its nearest lines that lies outside its component, where there is one;
// else a query finds it, skipping every subtree of its own component and every subtree whose
// bound exceeds the lightest edge its component has found so far (shared among the threads).
// A vertex is not asked again while a lower bound of its lightest edge out, from an earlier
// round, exceeds that. Every weight is the metric's own bits; the bounds only decide which
// pairs need not be evaluated.
#include "hclust/triplet_stage/triplet_spanning_tree.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "hclust/parallel/batch_pacer.h"
#include "hclust/parallel/interrupt_pacer.h"
#include "hclust/triplet_stage/perpendicular_filter.h"
#include "hclust/triplet_stage/triplet_bounds.h"
#include "parallel/thread_room.h"
#include "parallel/threads.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr std::int32_t none = -1;

// An edge out of a component: weight, its ends as input indices (lo < hi), and the far end's
// tree position. Edges compare by (weight, lo, hi).
struct Found {
    double w = inf;
    std::int32_t lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    std::int32_t partner = none;
};

inline bool lighter(double w, std::int32_t lo, std::int32_t hi, const Found& f) {
    return w < f.w || (w == f.w && (lo < f.lo || (lo == f.lo && hi < f.hi)));
}
inline bool lighter(const Found& a, const Found& b) { return lighter(a.w, a.lo, a.hi, b); }

inline void lower(std::atomic<double>& a, double w) {
    double seen = a.load(std::memory_order_relaxed);
    while (w < seen && !a.compare_exchange_weak(seen, w, std::memory_order_relaxed)) {}
}

struct Work {
    std::uint64_t exact = 0, nodes = 0, pairs = 0;
};

// The search both steps share: from the line at tree position p, every line not skipped by
// `skip_line` nor inside a subtree skipped by `skip_node`, lighter than limit() (read again as it
// falls), handed to take(w, r) with its exact weight.
template <class SkipNode, class SkipLine, class Limit, class Take>
void search(const LineTree& tree, const ScaleTripletMetric& metric, std::int32_t p,
            SkipNode skip_node, SkipLine skip_line, Limit limit_now, Take take, Work& work) {
    const std::vector<LineNode>& nodes = tree.nodes();
    const std::vector<TripletLine>& line = tree.line();
    const std::vector<std::int32_t>& vertex = tree.vertex();
    const double scale = metric.scale;
    const TripletLine& x = line[static_cast<std::size_t>(p)];
    const std::int32_t vx = vertex[static_cast<std::size_t>(p)];
    const LineQuery q = query_of(x);
    double limit = -1.0, beyond = 0.0, t2 = 0.0;
    auto refresh = [&] {
        const double t = limit_now();
        if (t != limit) {
            limit = t;
            // a pair is skipped only when it is proven heavier than the limit: ties stay
            beyond = std::nextafter(limit, inf);
            t2 = perpendicular_threshold(beyond, scale);
        }
    };
    refresh();
    struct Pending {
        std::int32_t node;
        double bound;
    };
    Pending stack[128];
    int top = 0;
    if (!skip_node(0)) stack[top++] = Pending{0, 0.0};
    while (top > 0) {
        const Pending at = stack[--top];
        refresh();
        if (at.bound > limit) continue;
        const LineNode& node = nodes[static_cast<std::size_t>(at.node)];
        if (node.left < 0) {
            for (std::int32_t r = node.begin; r < node.end; ++r) {
                if (r == p || skip_line(r)) continue;
                ++work.pairs;
                const TripletLine& y = line[static_cast<std::size_t>(r)];
                const double dx = y.cx - x.cx, dy = y.cy - x.cy, dz = y.cz - x.cz;
                const double dd = dx * dx + dy * dy + dz * dz;
                const double g1 = y.ux * dx + y.uy * dy + y.uz * dz;
                const double g2 = x.ux * dx + x.uy * dy + x.uz * dz;
                const double m = g1 * g1 < g2 * g2 ? g1 * g1 : g2 * g2;
                if (dd * filter_shrink - m >= t2) continue;
                if (sum_bound_skips(x, y, beyond, scale)) continue;
                const std::int32_t vy = vertex[static_cast<std::size_t>(r)];
                const double w = vx < vy ? exact_distance(line.data(), metric, p, r)
                                         : exact_distance(line.data(), metric, r, p);
                ++work.exact;
                take(w, r);
                refresh();
            }
            continue;
        }
        // the nearer child first
        Pending kids[2];
        int count = 0;
        for (const std::int32_t child : {node.left, node.right}) {
            if (skip_node(child)) continue;
            const double b = subtree_bound(q, nodes[static_cast<std::size_t>(child)], scale, limit);
            ++work.nodes;
            if (b > limit) continue;
            kids[count++] = Pending{child, b};
        }
        if (count == 2 && kids[1].bound > kids[0].bound) std::swap(kids[0], kids[1]);
        for (int k = 0; k < count; ++k) stack[top++] = kids[k];
    }
}

class Boruvka {
  public:
    Boruvka(const LineTree& tree, const ScaleTripletMetric& metric, const NearestLines& nearest,
            bool keep_reaches)
        : keep_reaches_(keep_reaches),
          tree_(tree),
          nodes_(tree.nodes()),
          vertex_(tree.vertex()),
          metric_(metric),
          nearest_(nearest),
          n_(static_cast<std::int32_t>(vertex_.size())),
          parent_(static_cast<std::size_t>(n_)),
          comp_(static_cast<std::size_t>(n_)),
          node_comp_(nodes_.size()),
          floor_(static_cast<std::size_t>(n_), 0.0),
          found_(static_cast<std::size_t>(n_)),
          cand_(static_cast<std::size_t>(n_)),
          asked_(static_cast<std::size_t>(n_), 0),
          heaviest_(static_cast<std::size_t>(n_), 0.0),
          threshold_(new std::atomic<double>[static_cast<std::size_t>(n_)]) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }

    bool run(std::vector<merge_step>& edges, double work_limit, SpanningTreeStats& stats) {
        std::int32_t components = n_;
        const std::size_t first = edges.size();
        double work = 0.0;
        const int threads = usable_threads();
        const std::size_t k = nearest_.k;
        while (components > 1) {
            ++stats.rounds;
            label();
            // the nearest lines first: the first one outside is the lightest edge out; when
            // all are inside, none out is lighter than the last of them
#pragma omp parallel for schedule(static) num_threads(threads)
            for (std::int32_t p = 0; p < n_; ++p) {
                const auto i = static_cast<std::size_t>(p);
                found_[i] = Found{};
                for (std::size_t j = 0; j < k; ++j) {
                    const std::int32_t r = nearest_.partner[i * k + j];
                    if (r == none) break;
                    if (comp_[static_cast<std::size_t>(r)] == comp_[i]) continue;
                    const std::int32_t a = vertex_[i], b = vertex_[static_cast<std::size_t>(r)];
                    found_[i] =
                        Found{nearest_.distance[i * k + j], std::min(a, b), std::max(a, b), r};
                    lower(threshold_[static_cast<std::size_t>(comp_[i])], found_[i].w);
                    break;
                }
                asked_[i] = 0;
                if (found_[i].partner != none) continue;
                floor_[i] = std::max(floor_[i], nearest_.reach(p));
                // the lightest edge out a query found, when its far end is still outside
                const Found& c = cand_[i];
                if (c.partner != none && comp_[static_cast<std::size_t>(c.partner)] != comp_[i]) {
                    found_[i] = c;
                    lower(threshold_[static_cast<std::size_t>(comp_[i])], c.w);
                }
            }
            // the queries: first the vertex of each component whose lightest edge out may be
            // the lightest, then every other one that may still beat what the component found
            std::vector<std::int32_t> first_asked(static_cast<std::size_t>(n_), none);
            for (std::int32_t p = 0; p < n_; ++p) {
                const auto i = static_cast<std::size_t>(p);
                if (found_[i].partner != none) continue;
                std::int32_t& f = first_asked[static_cast<std::size_t>(comp_[i])];
                if (f == none || floor_[i] < floor_[static_cast<std::size_t>(f)]) f = p;
            }
            std::vector<std::int32_t> asked;
            for (std::int32_t c = 0; c < n_; ++c) {
                const std::int32_t f = first_asked[static_cast<std::size_t>(c)];
                if (f != none && !(floor_[static_cast<std::size_t>(f)] >
                                   threshold_[static_cast<std::size_t>(c)].load()))
                    asked.push_back(f);
            }
            if (!ask(asked, work, work_limit, stats)) {
                edges.resize(first);
                return false;
            }
            asked.clear();
            for (std::int32_t p = 0; p < n_; ++p) {
                const auto i = static_cast<std::size_t>(p);
                if (found_[i].partner != none || asked_[i]) continue;
                if (floor_[i] > threshold_[static_cast<std::size_t>(comp_[i])].load()) continue;
                asked.push_back(p);
            }
            if (!ask(asked, work, work_limit, stats)) {
                edges.resize(first);
                return false;
            }
            // each component's lightest edge, in the strict order
            std::vector<Found> best(static_cast<std::size_t>(n_));
            std::vector<std::int32_t> near(static_cast<std::size_t>(n_), none);
            for (std::int32_t p = 0; p < n_; ++p) {
                const Found& f = found_[static_cast<std::size_t>(p)];
                if (f.partner == none) continue;
                const auto c = static_cast<std::size_t>(comp_[static_cast<std::size_t>(p)]);
                if (near[c] == none || lighter(f, best[c])) {
                    best[c] = f;
                    near[c] = p;
                }
            }
            for (std::int32_t c = 0; c < n_; ++c) {
                const auto i = static_cast<std::size_t>(c);
                if (near[i] == none) continue;
                const std::int32_t a = find(near[i]);
                const std::int32_t b = find(best[i].partner);
                if (a == b) continue;  // the same edge, chosen from both sides
                parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
                heaviest_[static_cast<std::size_t>(std::min(a, b))] =
                    std::max({heaviest_[static_cast<std::size_t>(a)],
                              heaviest_[static_cast<std::size_t>(b)], best[i].w});
                edges.push_back(merge_step{best[i].lo, best[i].hi, best[i].w});
                --components;
            }
        }
        return true;
    }

  private:
    // Queries the given positions, in batches with an interrupt check between them; false once
    // the work passes the limit.
    bool ask(const std::vector<std::int32_t>& asked, double& work, double work_limit,
             SpanningTreeStats& stats) {
        const int threads = usable_threads();
        const auto count = static_cast<std::int64_t>(asked.size());
        BatchPacer pacer(static_cast<std::size_t>(64 * threads));
        for (std::int64_t from = 0, to = 0; from < count; from = to) {
            to = std::min(count, from + static_cast<std::int64_t>(pacer.size()));
            pacer.start();
            std::uint64_t exact = 0, nodes = 0, pairs = 0;
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads) \
    reduction(+ : exact, nodes, pairs)
            for (std::int64_t a = from; a < to; ++a) {
                const std::int32_t p = asked[static_cast<std::size_t>(a)];
                const auto i = static_cast<std::size_t>(p);
                std::atomic<double>& shared = threshold_[static_cast<std::size_t>(comp_[i])];
                if (floor_[i] > shared.load(std::memory_order_relaxed)) continue;
                Work w;
                // the whole search: its result is this vertex's lightest edge out, exactly
                found_[i] = query(p, w);
                cand_[i] = found_[i];
                asked_[i] = 1;
                floor_[i] = std::max(floor_[i], found_[i].w);
                lower(shared, found_[i].w);
                if (keep_reaches_) {
#pragma omp critical(quorvel_line_reach)
                    {
                        // nothing may leave the parallel region; a reach left out costs time only
                        try {
                            reaches.push_back(LineReach{
                                p, heaviest_[static_cast<std::size_t>(comp_[i])], found_[i].w});
                        } catch (const std::bad_alloc&) {}
                    }
                }
                exact += w.exact;
                nodes += w.nodes;
                pairs += w.pairs;
            }
            stats.exact += exact;
            stats.nodes += nodes;
            stats.queries += static_cast<std::uint64_t>(to - from);
            work += 32.0 * static_cast<double>(exact) + 4.0 * static_cast<double>(nodes) +
                    static_cast<double>(pairs);
            if (work_limit > 0.0 && work > work_limit) return false;
            pacer.done();
            InterruptPacer::check();
        }
        return true;
    }

    std::int32_t find(std::int32_t x) {
        while (parent_[static_cast<std::size_t>(x)] != x) {
            const auto i = static_cast<std::size_t>(x);
            parent_[i] = parent_[static_cast<std::size_t>(parent_[i])];
            x = parent_[i];
        }
        return x;
    }

    // Components by their root, roots' thresholds reset, and each node's component where all
    // of its lines share one.
    void label() {
        for (std::int32_t p = 0; p < n_; ++p) comp_[static_cast<std::size_t>(p)] = find(p);
        for (std::int32_t p = 0; p < n_; ++p) {
            if (comp_[static_cast<std::size_t>(p)] == p)
                threshold_[static_cast<std::size_t>(p)] = inf;
        }
        for (std::size_t k = nodes_.size(); k-- > 0;) {
            const LineNode& node = nodes_[k];
            if (node.left < 0) {
                std::int32_t c = comp_[static_cast<std::size_t>(node.begin)];
                for (std::int32_t p = node.begin + 1; p < node.end && c != none; ++p) {
                    if (comp_[static_cast<std::size_t>(p)] != c) c = none;
                }
                node_comp_[k] = c;
            } else {
                const std::int32_t a = node_comp_[static_cast<std::size_t>(node.left)];
                node_comp_[k] = a == node_comp_[static_cast<std::size_t>(node.right)] ? a : none;
            }
        }
    }

    // The lightest edge from p to another component, or none.
    Found query(std::int32_t p, Work& work) const {
        const std::int32_t own = comp_[static_cast<std::size_t>(p)];
        const std::int32_t vx = vertex_[static_cast<std::size_t>(p)];
        Found best;
        search(
            tree_, metric_, p,
            [&](std::int32_t node) { return node_comp_[static_cast<std::size_t>(node)] == own; },
            [&](std::int32_t r) { return comp_[static_cast<std::size_t>(r)] == own; },
            [&] { return best.w; },
            [&](double w, std::int32_t r) {
                const std::int32_t vy = vertex_[static_cast<std::size_t>(r)];
                const std::int32_t lo = std::min(vx, vy), hi = std::max(vx, vy);
                if (lighter(w, lo, hi, best)) best = Found{w, lo, hi, r};
            },
            work);
        return best;
    }

    const bool keep_reaches_;
    const LineTree& tree_;
    const std::vector<LineNode>& nodes_;
    const std::vector<std::int32_t>& vertex_;
    const ScaleTripletMetric& metric_;
    const NearestLines& nearest_;
    const std::int32_t n_;
    std::vector<std::int32_t> parent_;     // union-find over tree positions
    std::vector<std::int32_t> comp_;       // component (its root) of each position
    std::vector<std::int32_t> node_comp_;  // the one component below a node, or none
    std::vector<double> floor_;            // a lower bound of each position's lightest edge out
    std::vector<Found> found_;             // this round's edge of each position
    std::vector<Found> cand_;              // the lightest edge out the last query found
    std::vector<unsigned char> asked_;     // queried this round
    std::vector<double> heaviest_;         // per component root: its heaviest edge inside

  public:
    std::vector<LineReach> reaches;
    std::unique_ptr<std::atomic<double>[]> threshold_;  // per component root
};

// The k lightest in (weight, input index) order, kept sorted; the last one's weight limits.
struct Shortlist {
    std::size_t k;
    double* w;
    std::int32_t* r;
    std::int32_t* v;  // input indices, for the order
    std::size_t size = 0;

    double limit() const { return size < k ? inf : w[k - 1]; }
    void offer(double weight, std::int32_t position, std::int32_t vertex) {
        if (size == k && !(weight < w[k - 1] || (weight == w[k - 1] && vertex < v[k - 1]))) return;
        std::size_t at = size < k ? size++ : k - 1;
        while (at > 0 && (weight < w[at - 1] || (weight == w[at - 1] && vertex < v[at - 1]))) {
            w[at] = w[at - 1];
            r[at] = r[at - 1];
            v[at] = v[at - 1];
            --at;
        }
        w[at] = weight;
        r[at] = position;
        v[at] = vertex;
    }
};

}  // namespace

NearestLines nearest_lines(const LineTree& tree, const ScaleTripletMetric& metric, std::size_t k,
                           SpanningTreeStats* stats) {
    NearestLines nearest;
    nearest.k = std::max<std::size_t>(k, 1);
    const auto n = static_cast<std::int32_t>(tree.vertex().size());
    nearest.distance.assign(static_cast<std::size_t>(n) * nearest.k, inf);
    nearest.partner.assign(static_cast<std::size_t>(n) * nearest.k, none);
    const std::vector<std::int32_t>& vertex = tree.vertex();
    const int threads = usable_threads();
    std::uint64_t exact = 0, nodes = 0;
    BatchPacer pacer(static_cast<std::size_t>(64 * threads));
    for (std::int32_t from = 0, to = 0; from < n; from = to) {
        to = static_cast<std::int32_t>(
            std::min<std::int64_t>(n, from + static_cast<std::int64_t>(pacer.size())));
        pacer.start();
#pragma omp parallel num_threads(threads) reduction(+ : exact, nodes)
        {
            std::vector<std::int32_t> order(nearest.k);
#pragma omp for schedule(dynamic, 64)
            for (std::int32_t p = from; p < to; ++p) {
                const std::size_t at = static_cast<std::size_t>(p) * nearest.k;
                Shortlist list{nearest.k, nearest.distance.data() + at, nearest.partner.data() + at,
                               order.data()};
                Work work;
                search(
                    tree, metric, p, [](std::int32_t) { return false; },
                    [](std::int32_t) { return false; }, [&] { return list.limit(); },
                    [&](double w, std::int32_t r) {
                        list.offer(w, r, vertex[static_cast<std::size_t>(r)]);
                    },
                    work);
                exact += work.exact;
                nodes += work.nodes;
            }
        }
        pacer.done();
        InterruptPacer::check();
    }
    if (stats != nullptr) {
        stats->exact += exact;
        stats->nodes += nodes;
        stats->queries += static_cast<std::uint64_t>(n);
    }
    return nearest;
}

bool triplet_spanning_tree(const LineTree& tree, const ScaleTripletMetric& metric,
                           const NearestLines& nearest, std::vector<merge_step>& edges,
                           double work_limit, SpanningTreeStats* stats,
                           std::vector<LineReach>* reaches) {
    SpanningTreeStats counted;
    bool done = true;
    if (tree.vertex().size() >= 2) {
        Boruvka boruvka(tree, metric, nearest, reaches != nullptr);
        done = boruvka.run(edges, work_limit, counted);
        if (reaches != nullptr) {
            std::sort(
                boruvka.reaches.begin(), boruvka.reaches.end(),
                [](const LineReach& a, const LineReach& b) { return a.position < b.position; });
            reaches->swap(boruvka.reaches);
        }
    }
    if (stats != nullptr) {
        stats->rounds += counted.rounds;
        stats->queries += counted.queries;
        stats->exact += counted.exact;
        stats->nodes += counted.nodes;
    }
    return done;
}

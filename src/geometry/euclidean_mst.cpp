// Euclidean minimum spanning trees: Boruvka's method over a kd-tree, also to grow the tree of a
// part into the tree of the whole, and Prim's method over all pairs for a few points and for
// clouds the kd-tree's bounds do not cover.
#include "geometry/euclidean_mst.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>

#include "geometry/quantiles.h"
#include "host.h"
#include "parallel/blocks.h"
#include "parallel/thread_room.h"

namespace {

double squared_distance(double dx, double dy, double dz) { return dx * dx + dy * dy + dz * dz; }

// Coordinates of the cluster's points side by side, by position.
std::vector<double> cluster_coords(const std::vector<std::size_t>& cluster,
                                   const PointCloud& cloud) {
    std::vector<double> coords(3 * cluster.size());
    for (std::size_t i = 0; i < cluster.size(); ++i) {
        const Point& p = cloud[cluster[i]];
        coords[3 * i] = p.x;
        coords[3 * i + 1] = p.y;
        coords[3 * i + 2] = p.z;
    }
    return coords;
}

// The weight of the edge between positions lo < hi, with create_edges' operand order.
inline double weight(const double* c, std::size_t lo, std::size_t hi) {
    return squared_distance(c[3 * hi] - c[3 * lo], c[3 * hi + 1] - c[3 * lo + 1],
                            c[3 * hi + 2] - c[3 * lo + 2]);
}

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
constexpr std::size_t leaf_size = 8;
constexpr std::size_t all_pairs_up_to = 64;
// Trees of fewer points are built on the calling thread; larger ones search on all threads,
// a subtree of at most task_points points at a time.
constexpr std::size_t parallel_from = 20000;
constexpr std::size_t task_points = 512;
// A candidate's positions that no pair has: it stands for a weight bound that any edge as
// light as the bound beats.
constexpr std::size_t bound_only = none - 1;

struct Candidate {
    double w = std::numeric_limits<double>::infinity();
    std::size_t u = none;
    std::size_t v = none;
    std::size_t given = none;  // the index of an edge from a given tree

    bool improved_by(double w2, std::size_t u2, std::size_t v2) const {
        return u == none || edge_before(w2, u2, v2, w, u, v);
    }
};

// Lowers bound to w where w is lighter.
void lower_bound_to(std::atomic<double>& bound, double w) {
    double now = bound.load(std::memory_order_relaxed);
    while (w < now && !bound.compare_exchange_weak(now, w, std::memory_order_relaxed)) {}
}

// Whether a tree of n points searches on several threads.
int search_threads(std::size_t n) {
    return n >= parallel_from && !in_parallel() ? usable_threads() : 1;
}

class UnionFind {
  public:
    explicit UnionFind(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }

    std::size_t find(std::size_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }

    bool join(std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return false;
        parent_[std::max(a, b)] = std::min(a, b);
        return true;
    }

  private:
    std::vector<std::size_t> parent_;
};

// A kd-tree over the positions with a bounding box per node and, per Boruvka round, the
// component all its points belong to (none when they are mixed).
class ComponentTree {
  public:
    explicit ComponentTree(const std::vector<double>& coords)
        : c_(coords), order_(coords.size() / 3) {
        std::iota(order_.begin(), order_.end(), 0);
        build_all();
    }

    // A tree over some of the positions only (at least one).
    ComponentTree(const std::vector<double>& coords, std::vector<std::size_t> positions)
        : c_(coords), order_(std::move(positions)) {
        build_all();
    }

    // Lowers best to the lightest edge from position p to a point of the tree outside own.
    void lower(std::size_t p, std::size_t own, const std::vector<std::size_t>& component,
               Candidate& best) const {
        search(0, p, own, component, best);
    }

    // Each node's component from the points' components.
    void label(const std::vector<std::size_t>& component) {
        for (std::size_t k = nodes_.size(); k-- > 0;) {
            Node& node = nodes_[k];
            if (node.low == none) {
                node.component = component[order_[node.begin]];
                for (std::size_t j = node.begin + 1; j < node.end && node.component != none; ++j) {
                    if (component[order_[j]] != node.component) node.component = none;
                }
            } else {
                const std::size_t a = nodes_[node.low].component;
                node.component = a == nodes_[node.high].component ? a : none;
            }
        }
    }

    // Lowers best[c] to the lightest edge out of each component c. A point's own lightest edge
    // out, once found, stays in known[p]: while its far end is in another component it is still
    // the lightest (components only grow), which spares the point's search in later rounds.
    // Points of a node in one component whose box is too far from every other component to
    // beat that component's best are skipped as a whole. On several threads each point's search
    // is bounded by the lightest weight out of its component found so far by any thread, and
    // the points' finds are compared afterwards in order: under the strict order the lightest
    // edge out is one, whichever thread finds it, so the tree is the one of one thread.
    void lightest_out(const std::vector<std::size_t>& component, std::vector<Candidate>& best,
                      std::vector<Candidate>& known, int threads) {
        const std::size_t n = order_.size();
        searched_.assign(n, 0);
        for (std::size_t p = 0; p < n; ++p) {
            const Candidate& k = known[p];
            if (k.u == none) continue;
            const std::size_t far = k.u == p ? k.v : k.u;
            if (component[far] == component[p]) continue;
            searched_[p] = 1;
            Candidate& b = best[component[p]];
            if (b.improved_by(k.w, k.u, k.v)) b = k;
        }
        if (threads <= 1) {
            visit(0, component, best, known);
            return;
        }
        if (!bound_) bound_ = std::make_unique<std::atomic<double>[]>(n);
        for (std::size_t p = 0; p < n; ++p)
            if (component[p] == p) bound_[p].store(best[p].w, std::memory_order_relaxed);
        found_.assign(n, Candidate());
        for_each_block(tasks_.size(), 1, threads, [&](std::size_t begin, std::size_t end, int) {
            for (std::size_t t = begin; t < end; ++t) visit_shared(tasks_[t], component, known);
        });
        for (std::size_t p = 0; p < n; ++p) {
            const Candidate& f = found_[p];
            if (f.u == none) continue;
            Candidate& b = best[component[p]];
            if (b.improved_by(f.w, f.u, f.v)) b = f;
        }
    }

  private:
    struct Node {
        std::size_t begin, end;
        std::size_t low = none, high = none;  // children: none for a leaf
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        std::size_t component = none;
    };

    std::size_t build(std::size_t begin, std::size_t end) {
        const std::size_t k = nodes_.size();
        nodes_.push_back(Node{begin, end});
        Node box = nodes_[k];
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = std::numeric_limits<double>::infinity();
            box.hi[a] = -std::numeric_limits<double>::infinity();
        }
        for (std::size_t j = begin; j < end; ++j) {
            for (int a = 0; a < 3; ++a) {
                box.lo[a] = std::min(box.lo[a], entries_[j].x[a]);
                box.hi[a] = std::max(box.hi[a], entries_[j].x[a]);
            }
        }
        if (end - begin > leaf_size) {
            int axis = 0;
            for (int a = 1; a < 3; ++a) {
                if (box.hi[a] - box.lo[a] > box.hi[axis] - box.lo[axis]) axis = a;
            }
            const std::size_t mid = begin + (end - begin) / 2;
            std::nth_element(
                entries_.begin() + static_cast<std::ptrdiff_t>(begin),
                entries_.begin() + static_cast<std::ptrdiff_t>(mid),
                entries_.begin() + static_cast<std::ptrdiff_t>(end),
                [axis](const Entry& x, const Entry& y) { return x.x[axis] < y.x[axis]; });
            box.low = build(begin, mid);
            box.high = build(mid, end);
        }
        nodes_[k] = box;
        return k;
    }

    // The subtrees the threads take: the highest nodes of at most task_points points.
    void find_tasks(std::size_t k) {
        const Node& node = nodes_[k];
        if (node.low == none || node.end - node.begin <= task_points) {
            tasks_.push_back(k);
            return;
        }
        find_tasks(node.low);
        find_tasks(node.high);
    }

    // Builds the tree over order_'s positions; each point's coordinates travel with it, so
    // that the tree's order keeps a leaf's points side by side.
    void build_all() {
        entries_.resize(order_.size());
        for (std::size_t j = 0; j < order_.size(); ++j) {
            for (int a = 0; a < 3; ++a) entries_[j].x[a] = c_[3 * order_[j] + a];
            entries_[j].position = order_[j];
        }
        nodes_.reserve(2 * order_.size() / leaf_size + 2);
        build(0, order_.size());
        xyz_.resize(3 * order_.size());
        for (std::size_t j = 0; j < order_.size(); ++j) {
            order_[j] = entries_[j].position;
            for (int a = 0; a < 3; ++a) xyz_[3 * j + a] = entries_[j].x[a];
        }
        std::vector<Entry>().swap(entries_);
        find_tasks(0);
    }

    // visit below node k for one thread: bounds from bound_, finds into found_ and known.
    void visit_shared(std::size_t k, const std::vector<std::size_t>& component,
                      std::vector<Candidate>& known) {
        const Node& node = nodes_[k];
        if (node.component != none &&
            !near_other(0, node, node.component, component,
                        bound_[node.component].load(std::memory_order_relaxed)))
            return;
        if (node.low != none) {
            visit_shared(node.low, component, known);
            visit_shared(node.high, component, known);
            return;
        }
        for (std::size_t j = node.begin; j < node.end; ++j) {
            const std::size_t p = order_[j];
            if (searched_[p]) continue;
            const std::size_t c = component[p];
            Candidate b{bound_[c].load(std::memory_order_relaxed), bound_only, bound_only};
            search(0, p, c, component, b);
            if (b.u == bound_only) continue;
            // beating the bound, the find is the point's own lightest edge out
            found_[p] = b;
            known[p] = b;
            lower_bound_to(bound_[c], b.w);
        }
    }

    void visit(std::size_t k, const std::vector<std::size_t>& component,
               std::vector<Candidate>& best, std::vector<Candidate>& known) {
        const Node& node = nodes_[k];
        if (node.component != none &&
            !near_other(0, node, node.component, component, best[node.component].w))
            return;
        if (node.low != none) {
            visit(node.low, component, best, known);
            visit(node.high, component, best, known);
            return;
        }
        for (std::size_t j = node.begin; j < node.end; ++j) {
            const std::size_t p = order_[j];
            if (searched_[p]) continue;
            Candidate& b = best[component[p]];
            const Candidate before = b;
            search(0, p, component[p], component, b);
            // a search that beat the bound it started from found the point's own lightest edge
            if (b.u != before.u || b.v != before.v) known[p] = b;
        }
    }

    // Whether a point of a component other than own may lie within weight w of the box,
    // with the margin of the searches; false only when none can.
    bool near_other(std::size_t k, const Node& box, std::size_t own,
                    const std::vector<std::size_t>& component, double w) const {
        const Node& node = nodes_[k];
        if (node.component == own) return false;
        if (box_bound(node, box) * (1.0 - 0x1p-40) > w) return false;
        if (node.low == none) {
            for (std::size_t j = node.begin; j < node.end; ++j) {
                const std::size_t r = order_[j];
                if (component[r] != own && bound(box, &xyz_[3 * j]) * (1.0 - 0x1p-40) <= w)
                    return true;
            }
            return false;
        }
        return near_other(node.low, box, own, component, w) ||
               near_other(node.high, box, own, component, w);
    }

    // A lower bound of the weight between any point of one box and any point of the other.
    static double box_bound(const Node& a, const Node& b) {
        double g[3];
        for (int x = 0; x < 3; ++x)
            g[x] = b.hi[x] < a.lo[x]   ? a.lo[x] - b.hi[x]
                   : b.lo[x] > a.hi[x] ? b.lo[x] - a.hi[x]
                                       : 0.0;
        return squared_distance(g[0], g[1], g[2]);
    }

    // A lower bound of the weight from p to any point in the node: the per-axis gaps are no
    // larger than the differences, and rounding keeps that order.
    double bound(const Node& node, const double* q) const {
        double g[3];
        for (int a = 0; a < 3; ++a)
            g[a] = q[a] < node.lo[a]   ? node.lo[a] - q[a]
                   : q[a] > node.hi[a] ? q[a] - node.hi[a]
                                       : 0.0;
        return squared_distance(g[0], g[1], g[2]);
    }

    void search(std::size_t k, std::size_t p, std::size_t own,
                const std::vector<std::size_t>& component, Candidate& best) const {
        const double* q = &c_[3 * p];
        search(k, p, q, bound(nodes_[k], q), own, component, best);
    }

    // The search below node k, whose bound from q (p's coordinates) is given.
    void search(std::size_t k, std::size_t p, const double* q, double to_node, std::size_t own,
                const std::vector<std::size_t>& component, Candidate& best) const {
        const Node& node = nodes_[k];
        if (node.component == own) return;
        // a margin so that no rounding or contraction can prune an equal weight with a
        // smaller pair of positions
        if (to_node * (1.0 - 0x1p-40) > best.w) return;
        if (node.low == none) {
            for (std::size_t j = node.begin; j < node.end; ++j) {
                const std::size_t r = order_[j];
                if (component[r] == own) continue;
                // the weight of the pair as weight() has it: the higher position's
                // coordinates less the lower one's
                const double* a = &xyz_[3 * j];
                const double w = r > p ? squared_distance(a[0] - q[0], a[1] - q[1], a[2] - q[2])
                                       : squared_distance(q[0] - a[0], q[1] - a[1], q[2] - a[2]);
                const std::size_t lo = std::min(p, r), hi = std::max(p, r);
                if (best.improved_by(w, lo, hi)) best = Candidate{w, lo, hi};
            }
            return;
        }
        const double to_low = bound(nodes_[node.low], q);
        const double to_high = bound(nodes_[node.high], q);
        if (to_low <= to_high) {
            search(node.low, p, q, to_low, own, component, best);
            search(node.high, p, q, to_high, own, component, best);
        } else {
            search(node.high, p, q, to_high, own, component, best);
            search(node.low, p, q, to_low, own, component, best);
        }
    }

    const std::vector<double>& c_;
    std::vector<std::size_t> order_;
    std::vector<double> xyz_;  // coordinates of order_[j] at 3j
    struct Entry {
        double x[3];
        std::size_t position;
    };
    std::vector<Entry> entries_;  // while building
    std::vector<Node> nodes_;
    std::vector<unsigned char> searched_;           // per round: known lightest edge still holds
    std::vector<std::size_t> tasks_;                // subtrees for the threads
    std::unique_ptr<std::atomic<double>[]> bound_;  // per component root, on several threads
    std::vector<Candidate> found_;                  // per point, on several threads
};

bool kd_tree_applies(const std::vector<double>& coords) {
    for (const double v : coords) {
        if (!(std::fabs(v) <= 1e150)) return false;
    }
    return true;
}

}  // namespace

void euclidean_mst(std::vector<Edge>& tree, const std::vector<std::size_t>& cluster,
                   const PointCloud& cloud) {
    const std::size_t n = cluster.size();
    if (n < 2) return;
    // a few points are quicker over all pairs than through a kd-tree
    if (n <= all_pairs_up_to) {
        euclidean_mst_prim(tree, cluster, cloud);
        return;
    }
    const std::vector<double> coords = cluster_coords(cluster, cloud);
    if (!kd_tree_applies(coords)) {
        euclidean_mst_prim(tree, cluster, cloud);
        return;
    }

    const std::size_t first = tree.size();
    const int threads = search_threads(n);
    ComponentTree kd(coords);
    UnionFind sets(n);
    std::vector<std::size_t> component(n);
    std::vector<Candidate> best(n), known(n);
    std::vector<std::size_t> roots;
    std::size_t edges = 0;
    while (edges < n - 1) {
        host::check_interrupt_anywhere();
        roots.clear();
        for (std::size_t i = 0; i < n; ++i) {
            component[i] = sets.find(i);
            if (component[i] == i) roots.push_back(i);
        }
        kd.label(component);
        for (std::size_t r : roots) best[r] = Candidate();
        kd.lightest_out(component, best, known, threads);
        // under a strict order the lightest edges out form a forest; an edge chosen by both of
        // its components is taken once
        const std::size_t before = edges;
        for (std::size_t r : roots) {
            if (best[r].u == none) continue;
            if (sets.join(best[r].u, best[r].v)) {
                tree.push_back({best[r].u, best[r].v, best[r].w});
                ++edges;
            }
        }
        if (edges == before) {
            // cannot happen with finite weights; rather than loop for ever, start over
            tree.resize(first);
            euclidean_mst_prim(tree, cluster, cloud);
            return;
        }
    }
    std::sort(tree.begin() + static_cast<std::ptrdiff_t>(first), tree.end(), edge_less);
}

void euclidean_mst_grown(std::vector<Edge>& tree, const std::vector<std::size_t>& cluster,
                         const std::vector<std::size_t>& part, const std::vector<Edge>& part_tree,
                         const PointCloud& cloud) {
    const std::size_t n = cluster.size();
    if (part.empty() || part_tree.size() + 1 != part.size()) {
        euclidean_mst(tree, cluster, cloud);
        return;
    }
    // the part's positions in the cluster; both lists ascend, so the pairs keep their order
    std::vector<std::size_t> at(part.size());
    std::vector<unsigned char> added(n, 1);
    std::size_t i = 0;
    for (std::size_t k = 0; k < part.size(); ++k) {
        while (i < n && cluster[i] < part[k]) ++i;
        if (i == n || cluster[i] != part[k]) {
            euclidean_mst(tree, cluster, cloud);
            return;
        }
        at[k] = i;
        added[i] = 0;
    }
    const std::size_t first = tree.size();
    std::vector<Edge> kept(part_tree.size());
    for (std::size_t k = 0; k < part_tree.size(); ++k)
        kept[k] = {at[part_tree[k].u], at[part_tree[k].v], part_tree[k].weight};
    std::vector<std::size_t> fresh;
    for (std::size_t j = 0; j < n; ++j)
        if (added[j]) fresh.push_back(j);
    if (fresh.empty()) {
        tree.insert(tree.end(), kept.begin(), kept.end());
        return;
    }
    const std::vector<double> coords = cluster_coords(cluster, cloud);
    if (n < 2 || !kd_tree_applies(coords)) {
        euclidean_mst(tree, cluster, cloud);
        return;
    }

    // A pair of the part outside its tree is the heaviest on the cycle the tree closes, in the
    // cluster as in the part; so the cluster's tree is that of the part's tree and every pair
    // with an added point. Boruvka's rounds over that graph: each component's lightest edge out
    // is a part tree edge, an edge from one of its added points (searched in all points), or
    // an edge from one of its other points to an added point (searched among the added points,
    // and only where the nearest added point is near enough to matter).
    ComponentTree all(coords);
    ComponentTree added_only(coords, fresh);
    std::vector<std::size_t> component(n);
    std::iota(component.begin(), component.end(), std::size_t{0});
    added_only.label(component);
    const int threads = search_threads(n);
    std::vector<double> to_added(n, 0.0);
    for_each_block(n, task_points, threads, [&](std::size_t begin, std::size_t end, int) {
        for (std::size_t j = begin; j < end; ++j) {
            if (added[j]) continue;
            Candidate nearest;
            added_only.lower(j, j, component, nearest);
            to_added[j] = nearest.w;
        }
    });
    UnionFind sets(n);
    std::vector<Candidate> best(n);
    auto offer = [&](std::size_t c, const Candidate& e) {
        if (best[c].improved_by(e.w, e.u, e.v)) best[c] = e;
    };
    // part tree edges between components (once inside one they stay inside), and which of
    // them the tree takes
    std::vector<std::size_t> between(kept.size());
    std::iota(between.begin(), between.end(), std::size_t{0});
    std::vector<unsigned char> taken(kept.size(), 0);
    std::vector<Edge> joining;
    std::vector<std::size_t> roots;
    std::vector<Candidate> found;
    std::size_t edges = 0;
    while (edges < n - 1) {
        host::check_interrupt_anywhere();
        roots.clear();
        for (std::size_t j = 0; j < n; ++j) {
            component[j] = sets.find(j);
            if (component[j] == j) roots.push_back(j);
        }
        all.label(component);
        added_only.label(component);
        for (std::size_t r : roots) best[r] = Candidate();
        std::size_t still = 0;
        for (std::size_t k : between) {
            const Edge& e = kept[k];
            if (component[e.u] == component[e.v]) continue;
            between[still++] = k;
            const Candidate c{e.weight, e.u, e.v, k};
            offer(component[e.u], c);
            offer(component[e.v], c);
        }
        between.resize(still);
        // Each search starts from its component's best before the searches and the finds are
        // offered in order afterwards: every component still ends at its lightest edge out,
        // on any number of threads.
        found.assign(fresh.size(), Candidate());
        for_each_block(fresh.size(), task_points, threads,
                       [&](std::size_t begin, std::size_t end, int) {
                           for (std::size_t k = begin; k < end; ++k) {
                               const std::size_t y = fresh[k];
                               const Candidate& before = best[component[y]];
                               Candidate c = before;
                               all.lower(y, component[y], component, c);
                               if (c.u != before.u || c.v != before.v) found[k] = c;
                           }
                       });
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            const Candidate& c = found[k];
            if (c.u == none) continue;
            const std::size_t y = fresh[k];
            offer(component[y], c);
            offer(component[c.u == y ? c.v : c.u], c);
        }
        found.assign(n, Candidate());
        for_each_block(n, task_points, threads, [&](std::size_t begin, std::size_t end, int) {
            for (std::size_t x = begin; x < end; ++x) {
                const Candidate& before = best[component[x]];
                if (added[x] || to_added[x] > before.w) continue;
                Candidate c = before;
                added_only.lower(x, component[x], component, c);
                if (c.u != before.u || c.v != before.v) found[x] = c;
            }
        });
        for (std::size_t x = 0; x < n; ++x)
            if (found[x].u != none) offer(component[x], found[x]);
        const std::size_t before = edges;
        for (std::size_t r : roots) {
            if (best[r].u == none) continue;
            if (sets.join(best[r].u, best[r].v)) {
                if (best[r].given != none)
                    taken[best[r].given] = 1;
                else
                    joining.push_back({best[r].u, best[r].v, best[r].w});
                ++edges;
            }
        }
        if (edges == before) {
            euclidean_mst_prim(tree, cluster, cloud);
            return;
        }
    }
    // the part tree's edges are in order already
    std::sort(joining.begin(), joining.end(), edge_less);
    std::vector<Edge> taken_edges;
    taken_edges.reserve(n - 1 - joining.size());
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (taken[k]) taken_edges.push_back(kept[k]);
    tree.reserve(first + n - 1);
    std::merge(taken_edges.begin(), taken_edges.end(), joining.begin(), joining.end(),
               std::back_inserter(tree), edge_less);
}

void euclidean_mst_prim(std::vector<Edge>& tree, const std::vector<std::size_t>& cluster,
                        const PointCloud& cloud) {
    const std::size_t n = cluster.size();
    if (n < 2) return;
    const std::vector<double> coords = cluster_coords(cluster, cloud);

    // Vertices outside the tree sit in outside[0, remaining); best edge of each to the tree.
    std::vector<std::size_t> outside(n - 1);
    std::vector<double> best_weight(n - 1);
    std::vector<std::size_t> best_from(n - 1);
    for (std::size_t j = 1; j < n; ++j) {
        outside[j - 1] = j;
        best_weight[j - 1] = weight(coords.data(), 0, j);
        best_from[j - 1] = 0;
    }

    const std::size_t first = tree.size();
    std::size_t remaining = n - 1;
    host::PacedCheck check(64);
    while (remaining > 0) {
        check.tick();
        std::size_t pick = 0;
        for (std::size_t s = 1; s < remaining; ++s) {
            const std::size_t a = outside[s], b = outside[pick];
            if (edge_before(best_weight[s], std::min(best_from[s], a), std::max(best_from[s], a),
                            best_weight[pick], std::min(best_from[pick], b),
                            std::max(best_from[pick], b)))
                pick = s;
        }
        const std::size_t q = outside[pick];
        const std::size_t from = best_from[pick];
        tree.push_back({std::min(from, q), std::max(from, q), best_weight[pick]});

        --remaining;
        outside[pick] = outside[remaining];
        best_weight[pick] = best_weight[remaining];
        best_from[pick] = best_from[remaining];

        for (std::size_t s = 0; s < remaining; ++s) {
            const std::size_t j = outside[s];
            const std::size_t lo = std::min(q, j), hi = std::max(q, j);
            const double w = weight(coords.data(), lo, hi);
            const std::size_t f = best_from[s];
            if (edge_before(w, lo, hi, best_weight[s], std::min(f, j), std::max(f, j))) {
                best_weight[s] = w;
                best_from[s] = q;
            }
        }
    }
    std::sort(tree.begin() + static_cast<std::ptrdiff_t>(first), tree.end(), edge_less);
}

std::vector<TreeEdge> euclidean_mst(const std::vector<std::size_t>& points,
                                    const PointCloud& cloud) {
    std::vector<Edge> tree;
    euclidean_mst(tree, points, cloud);
    std::vector<TreeEdge> out;
    out.reserve(tree.size());
    for (const Edge& e : tree) out.push_back({e.u, e.v, std::sqrt(e.weight)});
    return out;
}

double middle_tree_edge(const std::vector<std::size_t>& points, const PointCloud& cloud) {
    std::vector<double> lengths;
    for (const TreeEdge& e : euclidean_mst(points, cloud)) lengths.push_back(e.length);
    return lengths.empty() ? 0.0 : middle_value(lengths);
}

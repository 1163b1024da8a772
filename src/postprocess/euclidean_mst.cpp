// Borůvka's method over a kd-tree: each round every component finds its shortest edge to
// another component by nearest-neighbour searches that skip subtrees lying wholly inside the
// searching point's own component; the number of components at least halves per round.
#include "postprocess/euclidean_mst.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr std::size_t leaf_size = 8;
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// Edges compare by squared length, then by their end positions: a strict total order, which
// Borůvka needs so that two components never choose edges closing a cycle.
struct Candidate {
    double d2 = std::numeric_limits<double>::infinity();
    std::size_t lo = none;
    std::size_t hi = none;
};

bool before(double d2, std::size_t lo, std::size_t hi, const Candidate& c) {
    if (d2 != c.d2) return d2 < c.d2;
    return lo != c.lo ? lo < c.lo : hi < c.hi;
}

struct Node {
    std::size_t begin = 0, end = 0;  // range in the permutation
    std::size_t low = none, high = none;
    double box_min[3] = {0, 0, 0};
    double box_max[3] = {0, 0, 0};
};

class Tree {
public:
    Tree(const std::vector<double>& xyz, std::size_t n) : xyz_(xyz), order_(n) {
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        nodes_.reserve(2 * (n / leaf_size + 1));
        build(0, n);
    }

    const std::vector<Node>& nodes() const { return nodes_; }
    const std::vector<std::size_t>& order() const { return order_; }

private:
    std::size_t build(std::size_t begin, std::size_t end) {
        const std::size_t id = nodes_.size();
        nodes_.emplace_back();
        Node box;
        box.begin = begin;
        box.end = end;
        for (int d = 0; d < 3; ++d) {
            box.box_min[d] = std::numeric_limits<double>::infinity();
            box.box_max[d] = -std::numeric_limits<double>::infinity();
        }
        for (std::size_t i = begin; i < end; ++i) {
            for (int d = 0; d < 3; ++d) {
                const double c = xyz_[3 * order_[i] + d];
                box.box_min[d] = std::min(box.box_min[d], c);
                box.box_max[d] = std::max(box.box_max[d], c);
            }
        }
        if (end - begin > leaf_size) {
            int dim = 0;
            for (int d = 1; d < 3; ++d)
                if (box.box_max[d] - box.box_min[d] > box.box_max[dim] - box.box_min[dim]) dim = d;
            const std::size_t mid = begin + (end - begin) / 2;
            std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(begin),
                             order_.begin() + static_cast<std::ptrdiff_t>(mid),
                             order_.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](std::size_t a, std::size_t b) {
                                 const double ca = xyz_[3 * a + dim], cb = xyz_[3 * b + dim];
                                 return ca != cb ? ca < cb : a < b;
                             });
            box.low = build(begin, mid);
            box.high = build(mid, end);
        }
        nodes_[id] = box;
        return id;
    }

    const std::vector<double>& xyz_;
    std::vector<std::size_t> order_;
    std::vector<Node> nodes_;
};

double box_distance2(const Node& node, const double* p) {
    double sum = 0.0;
    for (int d = 0; d < 3; ++d) {
        double gap = 0.0;
        if (p[d] < node.box_min[d]) gap = node.box_min[d] - p[d];
        else if (p[d] > node.box_max[d]) gap = p[d] - node.box_max[d];
        sum += gap * gap;
    }
    return sum;
}

std::size_t find(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

class Boruvka {
public:
    Boruvka(const std::vector<double>& xyz, std::size_t n)
        : xyz_(xyz), n_(n), tree_(xyz, n), parent_(n), component_(n),
          node_component_(tree_.nodes().size()) {
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    }

    std::vector<TreeEdge> run() {
        std::vector<TreeEdge> edges;
        edges.reserve(n_ ? n_ - 1 : 0);
        std::vector<Candidate> best(n_);
        while (edges.size() + 1 < n_) {
            for (std::size_t i = 0; i < n_; ++i) component_[i] = find(parent_, i);
            label_nodes(0);
            std::fill(best.begin(), best.end(), Candidate{});
            for (std::size_t i = 0; i < n_; ++i) search(0, i, best[component_[i]]);
            for (std::size_t c = 0; c < n_; ++c) {
                const Candidate& e = best[c];
                if (e.lo == none) continue;
                const std::size_t a = find(parent_, e.lo), b = find(parent_, e.hi);
                if (a == b) continue;  // the same edge, chosen by both its components
                parent_[a] = b;
                edges.push_back({e.lo, e.hi, e.d2});
            }
        }
        std::sort(edges.begin(), edges.end(), [](const TreeEdge& a, const TreeEdge& b) {
            if (a.length != b.length) return a.length < b.length;
            return a.u != b.u ? a.u < b.u : a.v < b.v;
        });
        for (TreeEdge& e : edges) e.length = std::sqrt(e.length);
        return edges;
    }

private:
    // The component shared by every point under the node, or none.
    std::size_t label_nodes(std::size_t id) {
        const Node& node = tree_.nodes()[id];
        std::size_t c;
        if (node.low == none) {
            c = component_[tree_.order()[node.begin]];
            for (std::size_t i = node.begin + 1; i < node.end && c != none; ++i)
                if (component_[tree_.order()[i]] != c) c = none;
        } else {
            const std::size_t a = label_nodes(node.low);
            const std::size_t b = label_nodes(node.high);
            c = a == b ? a : none;
        }
        node_component_[id] = c;
        return c;
    }

    void search(std::size_t id, std::size_t q, Candidate& best) {
        const Node& node = tree_.nodes()[id];
        const std::size_t own = component_[q];
        if (node_component_[id] == own) return;
        const double* p = &xyz_[3 * q];
        if (box_distance2(node, p) > best.d2) return;
        if (node.low == none) {
            for (std::size_t i = node.begin; i < node.end; ++i) {
                const std::size_t j = tree_.order()[i];
                if (component_[j] == own) continue;
                const double dx = xyz_[3 * j] - p[0], dy = xyz_[3 * j + 1] - p[1],
                             dz = xyz_[3 * j + 2] - p[2];
                const double d2 = dx * dx + dy * dy + dz * dz;
                const std::size_t lo = std::min(q, j), hi = std::max(q, j);
                if (before(d2, lo, hi, best)) best = Candidate{d2, lo, hi};
            }
            return;
        }
        // the nearer child first, so the bound tightens early
        const std::size_t first = box_distance2(tree_.nodes()[node.low], p) <=
                                          box_distance2(tree_.nodes()[node.high], p)
                                      ? node.low
                                      : node.high;
        search(first, q, best);
        search(first == node.low ? node.high : node.low, q, best);
    }

    const std::vector<double>& xyz_;
    std::size_t n_;
    Tree tree_;
    std::vector<std::size_t> parent_;
    std::vector<std::size_t> component_;
    std::vector<std::size_t> node_component_;
};

}  // namespace

std::vector<TreeEdge> euclidean_mst(const std::vector<std::size_t>& points, const PointCloud& cloud) {
    const std::size_t n = points.size();
    if (n < 2) return {};
    std::vector<double> xyz(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = cloud[points[i]];
        xyz[3 * i] = p.x;
        xyz[3 * i + 1] = p.y;
        xyz[3 * i + 2] = p.z;
    }
    return Boruvka(xyz, n).run();
}

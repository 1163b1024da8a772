// Gap splitting: minimum spanning tree of a cluster, cut at long edges, pieces kept by size.
#include "postprocess/gap_split.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace {

double squared_distance(double dx, double dy, double dz) { return dx * dx + dy * dy + dz * dz; }

// A strict total order on edges: weight, NaN after every number, then the order of creation.
// Kruskal over edges sorted this way and Prim comparing by it pick the same unique tree,
// which is what lets max_step avoid building all pairs. Quiet comparisons keep the
// floating-point flags clean for NaN weights.
bool edge_before(double wa, std::size_t ua, std::size_t va, double wb, std::size_t ub,
                 std::size_t vb)
{
    if (std::isless(wa, wb))
        return true;
    if (std::isless(wb, wa))
        return false;
    const bool a_nan = std::isnan(wa);
    const bool b_nan = std::isnan(wb);
    if (a_nan != b_nan)
        return b_nan;
    return ua != ub ? ua < ub : va < vb;
}

bool edge_less(const Edge& a, const Edge& b)
{
    return edge_before(a.weight, a.u, a.v, b.weight, b.u, b.v);
}

// Prim's method with distances computed when needed: the same tree as create_edges + mst,
// in memory linear in n. Appends the tree edges in order of acceptance by Kruskal.
void spanning_tree(std::vector<Edge>& tree, const std::vector<std::size_t>& cluster,
                   const PointCloud& cloud)
{
    const std::size_t n = cluster.size();
    if (n < 2)
        return;

    // Coordinates side by side: the inner loop runs n^2/2 times.
    std::vector<double> coords(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = cloud[cluster[i]];
        coords[3 * i] = p.x;
        coords[3 * i + 1] = p.y;
        coords[3 * i + 2] = p.z;
    }

    // Vertices outside the tree sit in outside[0, remaining); best edge of each to the tree.
    std::vector<std::size_t> outside(n - 1);
    std::vector<double> best_weight(n - 1);
    std::vector<std::size_t> best_from(n - 1);
    for (std::size_t j = 1; j < n; ++j) {
        outside[j - 1] = j;
        best_weight[j - 1] = squared_distance(coords[3 * j] - coords[0],
                                              coords[3 * j + 1] - coords[1],
                                              coords[3 * j + 2] - coords[2]);
        best_from[j - 1] = 0;
    }

    const std::size_t first = tree.size();
    std::size_t remaining = n - 1;
    while (remaining > 0) {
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
            // Same operand order as create_edges, so both paths see identical weights.
            const double w = squared_distance(coords[3 * hi] - coords[3 * lo],
                                              coords[3 * hi + 1] - coords[3 * lo + 1],
                                              coords[3 * hi + 2] - coords[3 * lo + 2]);
            const std::size_t f = best_from[s];
            if (edge_before(w, lo, hi, best_weight[s], std::min(f, j), std::max(f, j))) {
                best_weight[s] = w;
                best_from[s] = q;
            }
        }
    }
    std::sort(tree.begin() + static_cast<std::ptrdiff_t>(first), tree.end(), edge_less);
}

}  // namespace

void max_step(std::vector<std::vector<std::size_t>>& out, const std::vector<std::size_t>& cluster,
              const PointCloud& cloud, double dmax, std::size_t min_size)
{
    const std::size_t n = cluster.size();
    std::vector<std::vector<std::size_t>> adj(n);
    std::vector<bool> visited(n, false);

    std::vector<Edge> tree;
    tree.reserve(n);
    spanning_tree(tree, cluster, cloud);

    const std::size_t tree_size = tree.size();
    remove_edge(tree, dmax);
    const bool none_removed = tree.size() == tree_size;

    create_adj(adj, std::move(tree));

    for (std::size_t i = 0; i < n; ++i) {
        if (visited[i])
            continue;
        std::vector<std::size_t> component;
        dfs_util(component, i, visited, cluster, adj);
        if (component.size() >= min_size || none_removed)
            out.push_back(std::move(component));
    }
}

void create_edges(std::vector<Edge>& edges, const PointCloud& cloud,
                  const std::vector<std::size_t>& cluster)
{
    const std::size_t n = cluster.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point& a = cloud[cluster[i]];
        for (std::size_t j = i + 1; j < n; ++j) {
            const Point& b = cloud[cluster[j]];
            edges.push_back({i, j, squared_distance(b.x - a.x, b.y - a.y, b.z - a.z)});
        }
    }
    // Equal weights stay in the order of creation, the order max_step relies on.
    std::sort(edges.begin(), edges.end(), edge_less);
}

void mst(const std::vector<Edge>& edges, std::vector<Edge>& out, std::size_t n)
{
    std::vector<std::size_t> label(n);
    for (std::size_t i = 0; i < n; ++i)
        label[i] = i;
    for (const Edge& e : edges) {
        const std::size_t a = label[e.u];
        const std::size_t b = label[e.v];
        if (a == b)
            continue;
        for (std::size_t& l : label)
            if (l == b)
                l = a;
        out.push_back(e);
    }
}

void remove_edge(std::vector<Edge>& edges, double dmax)
{
    const double t = dmax * dmax;
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [t](const Edge& e) { return std::isgreater(e.weight, t); }),
                edges.end());
}

void create_adj(std::vector<std::vector<std::size_t>>& adj, std::vector<Edge> edges)
{
    for (const Edge& e : edges) {
        adj[e.u].push_back(e.v);
        adj[e.v].push_back(e.u);
    }
}

void dfs_util(std::vector<std::size_t>& component, std::size_t start, std::vector<bool>& visited,
              const std::vector<std::size_t>& cluster,
              const std::vector<std::vector<std::size_t>>& adj)
{
    std::deque<std::size_t> stack;
    stack.push_back(start);
    while (!stack.empty()) {
        const std::size_t p = stack.back();
        stack.pop_back();
        visited[p] = true;
        component.push_back(cluster[p]);
        for (std::size_t neighbour : adj[p])
            if (!visited[neighbour])
                stack.push_back(neighbour);
    }
}

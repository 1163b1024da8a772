#include "postprocess/gap_split.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "geometry/euclidean_mst.h"

namespace {

double squared_distance(double dx, double dy, double dz) { return dx * dx + dy * dy + dz * dz; }

}  // namespace

void max_step(std::vector<std::vector<std::size_t>>& out, const std::vector<std::size_t>& cluster,
              const PointCloud& cloud, double dmax, std::size_t min_size) {
    const std::size_t n = cluster.size();
    std::vector<std::vector<std::size_t>> adj(n);
    std::vector<bool> visited(n, false);

    std::vector<Edge> tree;
    tree.reserve(n);
    euclidean_mst(tree, cluster, cloud);

    const std::size_t tree_size = tree.size();
    remove_edge(tree, dmax);
    // Taken before the tree is moved into create_adj, after which its size means nothing.
    const bool none_removed = tree.size() == tree_size;

    create_adj(adj, std::move(tree));

    for (std::size_t i = 0; i < n; ++i) {
        if (visited[i]) continue;
        std::vector<std::size_t> component;
        dfs_util(component, i, visited, cluster, adj);
        if (component.size() >= min_size || none_removed) out.push_back(std::move(component));
    }
}

void create_edges(std::vector<Edge>& edges, const PointCloud& cloud,
                  const std::vector<std::size_t>& cluster) {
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

void mst(const std::vector<Edge>& edges, std::vector<Edge>& out, std::size_t n) {
    std::vector<std::size_t> label(n);
    for (std::size_t i = 0; i < n; ++i) label[i] = i;
    for (const Edge& e : edges) {
        // Copies, because the relabelling overwrites label[e.v] on its way. From labels 0 1 2,
        // edge (1, 2) gives 0 1 1 and edge (0, 1) then 0 0 0, so (0, 2) is skipped.
        const std::size_t a = label[e.u];
        const std::size_t b = label[e.v];
        if (a == b) continue;
        for (std::size_t& l : label)
            if (l == b) l = a;
        out.push_back(e);
    }
}

void remove_edge(std::vector<Edge>& edges, double dmax) {
    const double t = dmax * dmax;
    // An edge of exactly dmax stays: for dmax 3 the weight 9 is kept. A NaN weight stays too, as
    // isgreater is false for it.
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [t](const Edge& e) { return std::isgreater(e.weight, t); }),
                edges.end());
}

void create_adj(std::vector<std::vector<std::size_t>>& adj, std::vector<Edge> edges) {
    for (const Edge& e : edges) {
        adj[e.u].push_back(e.v);
        adj[e.v].push_back(e.u);
    }
}

// Positions are marked when popped, not when pushed, so the lists must form a forest: in a cycle
// one position could be stacked, and listed, twice. The last neighbour in a list is followed
// first.
void dfs_util(std::vector<std::size_t>& component, std::size_t start, std::vector<bool>& visited,
              const std::vector<std::size_t>& cluster,
              const std::vector<std::vector<std::size_t>>& adj) {
    std::deque<std::size_t> stack;
    stack.push_back(start);
    while (!stack.empty()) {
        const std::size_t p = stack.back();
        stack.pop_back();
        visited[p] = true;
        component.push_back(cluster[p]);
        for (std::size_t neighbour : adj[p])
            if (!visited[neighbour]) stack.push_back(neighbour);
    }
}

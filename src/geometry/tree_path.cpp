#include "geometry/tree_path.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// A tree as adjacency lists laid end to end: the neighbours of v are at [first[v],
// first[v + 1]), in the order of the edges.
struct Adjacency {
    std::vector<std::size_t> first;
    std::vector<std::pair<std::size_t, double>> next;
};

Adjacency adjacency(std::size_t n, const std::vector<TreeEdge>& edges) {
    Adjacency adj;
    adj.first.assign(n + 1, 0);
    for (const TreeEdge& e : edges) {
        ++adj.first[e.u + 1];
        ++adj.first[e.v + 1];
    }
    for (std::size_t v = 0; v < n; ++v) adj.first[v + 1] += adj.first[v];
    adj.next.resize(adj.first[n]);
    std::vector<std::size_t> fill(adj.first.begin(), adj.first.end() - 1);
    for (const TreeEdge& e : edges) {
        adj.next[fill[e.u]++] = {e.v, e.length};
        adj.next[fill[e.v]++] = {e.u, e.length};
    }
    return adj;
}

// Farthest vertex from start along the tree, with the parent of every vertex reached.
std::size_t farthest(const Adjacency& adj, std::size_t start, std::vector<double>& dist,
                     std::vector<std::size_t>& parent, std::vector<std::size_t>& stack) {
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    std::fill(dist.begin(), dist.end(), -1.0);
    std::fill(parent.begin(), parent.end(), none);
    stack.assign(1, start);
    dist[start] = 0.0;
    std::size_t best = start;
    while (!stack.empty()) {
        const std::size_t v = stack.back();
        stack.pop_back();
        if (dist[v] > dist[best]) best = v;
        for (std::size_t k = adj.first[v]; k < adj.first[v + 1]; ++k) {
            const auto& next = adj.next[k];
            if (dist[next.first] >= 0) continue;
            dist[next.first] = dist[v] + next.second;
            parent[next.first] = v;
            stack.push_back(next.first);
        }
    }
    return best;
}

}  // namespace

TreePath longest_path(std::size_t n, const std::vector<TreeEdge>& edges) {
    const Adjacency adj = adjacency(n, edges);
    std::vector<double> dist(n);
    std::vector<std::size_t> parent(n), stack;
    const std::size_t a = farthest(adj, 0, dist, parent, stack);
    const std::size_t b = farthest(adj, a, dist, parent, stack);
    TreePath path;
    path.length = dist[b];
    for (std::size_t v = b;; v = parent[v]) {
        path.vertices.push_back(v);
        path.arc.push_back(path.length - dist[v]);
        if (v == a) break;
    }
    return path;
}

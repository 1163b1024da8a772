// Gap splitting through all pairs of points, spelt out with the public building blocks:
// the reference that max_step must agree with. Quadratic memory; for tests and benchmarks.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "postprocess/gap_split.h"

inline void max_step_all_pairs(std::vector<std::vector<std::size_t>>& out,
                               const std::vector<std::size_t>& cluster, const PointCloud& cloud,
                               double dmax, std::size_t min_size) {
    const std::size_t n = cluster.size();
    std::vector<std::vector<std::size_t>> adj(n);
    std::vector<bool> visited(n, false);
    std::vector<Edge> edges;
    create_edges(edges, cloud, cluster);
    std::vector<Edge> tree;
    mst(edges, tree, n);
    const std::size_t tree_size = tree.size();
    remove_edge(tree, dmax);
    const bool none_removed = tree.size() == tree_size;
    create_adj(adj, tree);
    for (std::size_t i = 0; i < n; ++i) {
        if (visited[i]) continue;
        std::vector<std::size_t> component;
        dfs_util(component, i, visited, cluster, adj);
        if (component.size() >= min_size || none_removed) out.push_back(std::move(component));
    }
}

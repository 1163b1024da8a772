// The root of an element in a union-find forest given as parent links, with path halving.
#pragma once

#include <cstddef>
#include <vector>

inline std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

#include "curves/persistent_clusters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "host.h"

namespace {

constexpr double height_cap = 1e8;  // the metric's value for perpendicular triplets
constexpr double height_floor = 1e-12;
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

struct Cluster {
    std::size_t size = 0;  // triplets
    double joined = 0.0;   // sum over its triplets of the log height each joined or it formed
    double mass = 0.0;
    double best = 0.0;  // the mass of the clusters chosen at or below it
    bool chosen = false;
    bool merged = false;
    std::vector<std::size_t> children;
    std::vector<std::size_t> own;  // triplets that joined it outside a child cluster
};

}  // namespace

std::vector<std::vector<std::size_t>> persistent_clusters(const TripletPoints& triplet_points,
                                                          const int* merge, const double* height,
                                                          const PersistenceOptions& options) {
    const std::size_t count = triplet_points.size();
    const std::size_t least = std::max<std::size_t>(options.least_triplets, 1);
    std::vector<std::vector<std::size_t>> out;
    if (count == 0) return out;
    const std::size_t rows = count - 1;
    std::size_t cloud_size = 0;  // past the last point any triplet names
    for (const auto& t : triplet_points)
        for (std::size_t p : t) cloud_size = std::max(cloud_size, p + 1);

    // Per dendrogram node (the leaves, then one per merge row): the cluster it is, or the
    // triplets of a group still too small to be one.
    std::vector<std::size_t> cluster_of(count + rows, none);
    std::vector<std::vector<std::size_t>> loose(count + rows);
    std::vector<Cluster> clusters;
    auto log_height = [](double h) { return std::log(std::max(h, height_floor)); };
    auto form = [&](std::size_t node, std::vector<std::size_t> triplets, double at) {
        Cluster c;
        c.size = triplets.size();
        c.joined = static_cast<double>(c.size) * at;
        c.own = std::move(triplets);
        cluster_of[node] = clusters.size();
        clusters.push_back(std::move(c));
    };
    if (least <= 1)
        for (std::size_t t = 0; t < count; ++t) form(t, {t}, log_height(0.0));
    else
        for (std::size_t t = 0; t < count; ++t) loose[t] = {t};
    auto node_of = [&](int entry) {
        return entry < 0 ? static_cast<std::size_t>(-entry - 1)
                         : count + static_cast<std::size_t>(entry - 1);
    };
    for (std::size_t r = 0; r < rows; ++r) {
        if (r % 4096 == 0) host::check_interrupt();
        // merges at the cap or beyond never happen: what they join stays apart
        if (!(std::isfinite(height[r]) && height[r] < height_cap)) continue;
        const double at = log_height(height[r]);
        const std::size_t a = node_of(merge[r]), b = node_of(merge[rows + r]);
        const std::size_t self = count + r;
        const std::size_t ca = cluster_of[a], cb = cluster_of[b];
        if (ca != none && cb != none) {
            for (std::size_t c : {ca, cb}) {
                clusters[c].mass = static_cast<double>(clusters[c].size) * at - clusters[c].joined;
                clusters[c].merged = true;
            }
            Cluster parent;
            parent.size = clusters[ca].size + clusters[cb].size;
            parent.joined = static_cast<double>(parent.size) * at;
            parent.children = {ca, cb};
            cluster_of[self] = clusters.size();
            clusters.push_back(std::move(parent));
        } else if (ca != none || cb != none) {
            const std::size_t c = ca != none ? ca : cb;
            std::vector<std::size_t>& group = loose[ca != none ? b : a];
            clusters[c].size += group.size();
            clusters[c].joined += static_cast<double>(group.size()) * at;
            clusters[c].own.insert(clusters[c].own.end(), group.begin(), group.end());
            std::vector<std::size_t>().swap(group);
            cluster_of[self] = c;
        } else {
            std::vector<std::size_t> group = std::move(loose[a]);
            group.insert(group.end(), loose[b].begin(), loose[b].end());
            std::vector<std::size_t>().swap(loose[a]);
            std::vector<std::size_t>().swap(loose[b]);
            if (group.size() >= least)
                form(self, std::move(group), at);
            else
                loose[self] = std::move(group);
        }
    }

    // Children come before their parents, so one pass upwards decides every cluster; a root
    // has no height to merge at, and its mass does not count.
    for (Cluster& c : clusters) {
        double below = 0.0;
        for (std::size_t k : c.children) below += clusters[k].best;
        c.chosen = c.children.empty() || (c.merged && c.mass >= below);
        c.best = c.chosen ? c.mass : below;
    }
    std::vector<std::size_t> stack;
    for (std::size_t c = 0; c < clusters.size(); ++c)
        if (!clusters[c].merged) stack.push_back(c);
    std::vector<std::size_t> triplets, todo;
    while (!stack.empty()) {
        const std::size_t c = stack.back();
        stack.pop_back();
        if (!clusters[c].chosen) {
            stack.insert(stack.end(), clusters[c].children.begin(), clusters[c].children.end());
            continue;
        }
        triplets.clear();
        todo.assign(1, c);
        while (!todo.empty()) {
            const Cluster& k = clusters[todo.back()];
            todo.pop_back();
            triplets.insert(triplets.end(), k.own.begin(), k.own.end());
            todo.insert(todo.end(), k.children.begin(), k.children.end());
        }
        out.push_back(points_of(triplets, triplet_points, cloud_size));
    }
    std::sort(out.begin(), out.end());
    return out;
}

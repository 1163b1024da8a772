// An edge (x, y) whose weight equals the height h of the merge that joins x and y is one that
// Prim's algorithm may take where the merge is crossed. At that merge x lies on one side and y
// on the other, and no edge out of either side is lighter than h, so a search from every line
// of the smaller side for lines off that side within h finds them all, each at exactly h.
// The sides are intervals of the dendrogram's leaf order; a subtree of the kd-tree whose leaf
// positions all lie in the searching side is skipped, and so is one whose bound exceeds h.
#include "hclust/triplet_stage/level_edges.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <tuple>
#include <utility>

#include "hclust/parallel/batch_pacer.h"
#include "hclust/parallel/interrupt_pacer.h"
#include "hclust/triplet_stage/perpendicular_filter.h"
#include "hclust/triplet_stage/triplet_bounds.h"
#include "parallel/thread_room.h"
#include "parallel/threads.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

bool lighter(const merge_step& a, const merge_step& b) {
    return std::tie(a.distance, a.cluster_a, a.cluster_b) <
           std::tie(b.distance, b.cluster_a, b.cluster_b);
}

bool by_ends(const merge_step& a, const merge_step& b) {
    return std::tie(a.cluster_a, a.cluster_b) < std::tie(b.cluster_a, b.cluster_b);
}

std::int32_t find_root(std::vector<std::int32_t>& parent, std::int32_t x) {
    while (parent[static_cast<std::size_t>(x)] != x) {
        const auto i = static_cast<std::size_t>(x);
        parent[i] = parent[static_cast<std::size_t>(parent[i])];
        x = parent[i];
    }
    return x;
}

// The merges in order of weight, each with its smaller side as an interval of the leaf order.
struct Merge {
    double height;
    std::int32_t first, last;  // the smaller side: leaf positions first ... last
};

struct Hierarchy {
    std::vector<Merge> merges;
    std::vector<std::int32_t> leaf;      // leaf position -> vertex
    std::vector<std::int32_t> position;  // vertex -> leaf position
};

Hierarchy hierarchy(std::int32_t n, std::vector<merge_step> spanning) {
    std::sort(spanning.begin(), spanning.end(), lighter);
    const auto rows = static_cast<std::size_t>(n) - 1;
    // dendrogram nodes: vertices 0 ... n-1, merge k is node n + k
    std::vector<std::int32_t> parent(static_cast<std::size_t>(n)), top(static_cast<std::size_t>(n));
    std::vector<std::int32_t> left(rows), right(rows), size(2 * rows + 1, 1);
    for (std::int32_t v = 0; v < n; ++v)
        parent[static_cast<std::size_t>(v)] = top[static_cast<std::size_t>(v)] = v;
    for (std::size_t k = 0; k < rows; ++k) {
        const std::int32_t a = find_root(parent, spanning[k].cluster_a);
        const std::int32_t b = find_root(parent, spanning[k].cluster_b);
        left[k] = top[static_cast<std::size_t>(a)];
        right[k] = top[static_cast<std::size_t>(b)];
        size[static_cast<std::size_t>(n) + k] =
            size[static_cast<std::size_t>(left[k])] + size[static_cast<std::size_t>(right[k])];
        parent[static_cast<std::size_t>(b)] = a;
        top[static_cast<std::size_t>(a)] = n + static_cast<std::int32_t>(k);
    }
    Hierarchy h;
    h.leaf.reserve(static_cast<std::size_t>(n));
    h.position.resize(static_cast<std::size_t>(n));
    std::vector<std::int32_t> first(2 * rows + 1);
    // leaves left to right (preorder), so each node's leaves are one interval from first[node]
    std::vector<std::int32_t> stack{static_cast<std::int32_t>(2 * rows)};
    while (!stack.empty()) {
        const std::int32_t node = stack.back();
        stack.pop_back();
        first[static_cast<std::size_t>(node)] = static_cast<std::int32_t>(h.leaf.size());
        if (node < n) {
            h.position[static_cast<std::size_t>(node)] = static_cast<std::int32_t>(h.leaf.size());
            h.leaf.push_back(node);
            continue;
        }
        const auto k = static_cast<std::size_t>(node - n);
        stack.push_back(right[k]);
        stack.push_back(left[k]);
    }
    h.merges.resize(rows);
    for (std::size_t k = 0; k < rows; ++k) {
        const std::int32_t a = left[k], b = right[k];
        const std::int32_t small =
            size[static_cast<std::size_t>(a)] <= size[static_cast<std::size_t>(b)] ? a : b;
        h.merges[k] = Merge{
            spanning[k].distance, first[static_cast<std::size_t>(small)],
            first[static_cast<std::size_t>(small)] + size[static_cast<std::size_t>(small)] - 1};
    }
    return h;
}

struct Found {
    std::vector<merge_step> edges;
    std::uint64_t exact = 0, nodes = 0, queries = 0, pairs = 0;
    bool lighter_than_merge = false;  // or the search ran short of memory
};

class Search {
  public:
    Search(const LineTree& tree, const ScaleTripletMetric& metric, const NearestLines& nearest,
           const std::vector<LineReach>& reaches, const Hierarchy& h)
        : nearest_(nearest),
          reaches_(reaches),
          reach_from_(tree.line().size() + 1, 0),
          nodes_(tree.nodes()),
          line_(tree.line()),
          vertex_(tree.vertex()),
          metric_(metric),
          scale_(metric.scale),
          h_(h),
          tree_position_(line_.size()),
          leaf_(line_.size()),
          low_(nodes_.size()),
          high_(nodes_.size()) {
        for (std::size_t p = 0; p < line_.size(); ++p) {
            tree_position_[static_cast<std::size_t>(vertex_[p])] = static_cast<std::int32_t>(p);
            leaf_[p] = h.position[static_cast<std::size_t>(vertex_[p])];
        }
        for (const LineReach& r : reaches) ++reach_from_[static_cast<std::size_t>(r.position) + 1];
        for (std::size_t p = 0; p < line_.size(); ++p) reach_from_[p + 1] += reach_from_[p];
        // each subtree's range of leaf positions; children come after their parent
        for (std::size_t k = nodes_.size(); k-- > 0;) {
            const LineNode& node = nodes_[k];
            if (node.left < 0) {
                low_[k] = high_[k] = leaf_[static_cast<std::size_t>(node.begin)];
                for (std::int32_t p = node.begin; p < node.end; ++p) {
                    low_[k] = std::min(low_[k], leaf_[static_cast<std::size_t>(p)]);
                    high_[k] = std::max(high_[k], leaf_[static_cast<std::size_t>(p)]);
                }
            } else {
                const auto l = static_cast<std::size_t>(node.left),
                           r = static_cast<std::size_t>(node.right);
                low_[k] = std::min(low_[l], low_[r]);
                high_[k] = std::max(high_[l], high_[r]);
            }
        }
    }

    // The edges from the line at leaf position `at` of merge k's smaller side to lines off that
    // side, no heavier than the merge's height.
    void line(std::size_t k, std::int32_t at, Found& found) const {
        from(tree_position_[static_cast<std::size_t>(h_.leaf[static_cast<std::size_t>(at)])],
             h_.merges[k], found);
    }

  private:
    void from(std::int32_t p, const Merge& m, Found& found) const {
        const std::int32_t vx = vertex_[static_cast<std::size_t>(p)];
        const double h = m.height;
        if (nearest_.reach(p) > h) {
            // every line within h is on the list
            const std::size_t k = nearest_.k;
            for (std::size_t j = 0; j < k; ++j) {
                const std::size_t at = static_cast<std::size_t>(p) * k + j;
                const double w = nearest_.distance[at];
                if (w > h) break;
                const auto r = static_cast<std::size_t>(nearest_.partner[at]);
                if (leaf_[r] >= m.first && leaf_[r] <= m.last) continue;
                if (w < h) found.lighter_than_merge = true;
                const std::int32_t vy = vertex_[r];
                found.edges.push_back(merge_step{std::min(vx, vy), std::max(vx, vy), w});
            }
            return;
        }
        // the side holds the component of an earlier query, whose lightest edge out was heavier
        for (std::size_t r = reach_from_[static_cast<std::size_t>(p)];
             r < reach_from_[static_cast<std::size_t>(p) + 1]; ++r) {
            if (reaches_[r].inside < h && reaches_[r].lightest > h) return;
        }
        ++found.queries;
        const TripletLine& x = line_[static_cast<std::size_t>(p)];
        const LineQuery q = query_of(x);
        // a pair is passed over only when proven heavier than h: ties are what is sought
        const double beyond = std::nextafter(h, inf);
        const double t2 = perpendicular_threshold(beyond, scale_);
        auto inside = [&](std::size_t k) { return low_[k] >= m.first && high_[k] <= m.last; };
        std::int32_t stack[128];
        int top = 0;
        if (!inside(0)) stack[top++] = 0;
        while (top > 0) {
            const auto k = static_cast<std::size_t>(stack[--top]);
            const LineNode& node = nodes_[k];
            ++found.nodes;
            if (subtree_bound(q, node, scale_, h) > h) continue;
            if (node.left >= 0) {
                for (const std::int32_t child : {node.left, node.right}) {
                    if (!inside(static_cast<std::size_t>(child))) stack[top++] = child;
                }
                continue;
            }
            for (std::int32_t r = node.begin; r < node.end; ++r) {
                const auto j = static_cast<std::size_t>(r);
                if (leaf_[j] >= m.first && leaf_[j] <= m.last) continue;
                ++found.pairs;
                const TripletLine& y = line_[j];
                const double dx = y.cx - x.cx, dy = y.cy - x.cy, dz = y.cz - x.cz;
                const double dd = dx * dx + dy * dy + dz * dz;
                const double g1 = y.ux * dx + y.uy * dy + y.uz * dz;
                const double g2 = x.ux * dx + x.uy * dy + x.uz * dz;
                const double mm = g1 * g1 < g2 * g2 ? g1 * g1 : g2 * g2;
                if (dd * filter_shrink - mm >= t2) continue;
                if (sum_bound_skips(x, y, beyond, scale_)) continue;
                const std::int32_t vy = vertex_[j];
                const double w = vx < vy ? exact_distance(line_.data(), metric_, p, r)
                                         : exact_distance(line_.data(), metric_, r, p);
                ++found.exact;
                if (w < h) found.lighter_than_merge = true;
                if (w <= h)
                    found.edges.push_back(merge_step{std::min(vx, vy), std::max(vx, vy), w});
            }
        }
    }

    const NearestLines& nearest_;
    const std::vector<LineReach>& reaches_;
    std::vector<std::size_t> reach_from_;  // per tree position: where its reaches begin
    const std::vector<LineNode>& nodes_;
    const std::vector<TripletLine>& line_;
    const std::vector<std::int32_t>& vertex_;
    const ScaleTripletMetric& metric_;
    const double scale_;
    const Hierarchy& h_;
    std::vector<std::int32_t> tree_position_;  // vertex -> tree position
    std::vector<std::int32_t> leaf_;           // tree position -> leaf position
    std::vector<std::int32_t> low_, high_;     // per subtree: its leaf positions' range
};

}  // namespace

bool level_edges(const LineTree& tree, const ScaleTripletMetric& metric,
                 const NearestLines& nearest, const std::vector<LineReach>& reaches,
                 const std::vector<merge_step>& spanning, std::vector<merge_step>& edges,
                 std::size_t max_edges, double work_limit, LevelEdgeStats* stats) {
    edges.clear();
    const auto n = static_cast<std::int32_t>(tree.vertex().size());
    if (n < 2) return true;
    const Hierarchy h = hierarchy(n, spanning);
    const Search search(tree, metric, nearest, reaches, h);
    const int threads = usable_threads();
    std::vector<Found> found(static_cast<std::size_t>(threads));
    std::atomic<std::size_t> total{0};
    bool failed = false;
    // the lines of the merges' smaller sides in batches, an interrupt check between them
    const std::size_t rows = h.merges.size();
    BatchPacer pacer(64 * static_cast<std::size_t>(threads));
    std::vector<std::pair<std::uint32_t, std::int32_t>> items;  // (merge, leaf position)
    std::size_t k = 0;
    std::int32_t at = rows > 0 ? h.merges[0].first : 0;
    while (k < rows && !failed) {
        items.clear();
        pacer.start();
        while (k < rows && items.size() < pacer.size()) {
            items.emplace_back(static_cast<std::uint32_t>(k), at);
            if (++at > h.merges[k].last && ++k < rows) at = h.merges[k].first;
        }
        const auto count = static_cast<std::int64_t>(items.size());
#pragma omp parallel for schedule(dynamic, 8) num_threads(threads)
        for (std::int64_t i = 0; i < count; ++i) {
            Found& mine = found[static_cast<std::size_t>(thread_number())];
            const std::size_t before = mine.edges.size();
            // nothing may leave the parallel region: short of memory, the search gives up
            try {
                search.line(items[static_cast<std::size_t>(i)].first,
                            items[static_cast<std::size_t>(i)].second, mine);
            } catch (const std::bad_alloc&) {
                mine.lighter_than_merge = true;
            }
            total += mine.edges.size() - before;
        }
        for (const Found& f : found) failed = failed || f.lighter_than_merge;
        // an edge within a tie can be found from several merges of its height: room for that
        failed = failed || total > 2 * max_edges;
        double work = 0.0;
        for (const Found& f : found)
            work += 32.0 * static_cast<double>(f.exact) + 4.0 * static_cast<double>(f.nodes) +
                    static_cast<double>(f.pairs);
        failed = failed || (work_limit > 0.0 && work > work_limit);
        pacer.done();
        InterruptPacer::check();
    }
    LevelEdgeStats counted;
    if (!failed) {
        InterruptPacer::check();
        for (const Found& f : found) edges.insert(edges.end(), f.edges.begin(), f.edges.end());
        edges.insert(edges.end(), spanning.begin(), spanning.end());
        std::sort(edges.begin(), edges.end(), by_ends);
        edges.erase(std::unique(edges.begin(), edges.end(),
                                [](const merge_step& a, const merge_step& b) {
                                    return a.cluster_a == b.cluster_a && a.cluster_b == b.cluster_b;
                                }),
                    edges.end());
        InterruptPacer::check();
        failed = edges.size() > max_edges;
        if (failed) edges.clear();
    }
    for (const Found& f : found) {
        counted.queries += f.queries;
        counted.exact += f.exact;
        counted.nodes += f.nodes;
    }
    counted.edges = edges.size();
    if (stats != nullptr) *stats = counted;
    return !failed;
}

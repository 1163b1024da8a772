// The cover rule: candidate cuts on a geometric grid above the median merge height, one
// union-find pass over the merges for all of them, and per cluster a Euclidean tree that is
// split at gaps and judged by its straightness (longest path against total length) and its
// sharpest turn at the scale of eight point spacings, where it fails so, once more without a
// few far leaves (noise hanging off a dense curve).
#include "postprocess/cover_cut.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <utility>

#include "hclust/parallel/threads.h"
#include "host.h"
#include "postprocess/curve_band.h"
#include "postprocess/description_length.h"
#include "postprocess/duplicate_curves.h"
#include "postprocess/euclidean_mst.h"
#include "postprocess/noise_curves.h"
#include "postprocess/overlap_merging.h"
#include "postprocess/path_end.h"
#include "postprocess/path_rung.h"
#include "postprocess/piece_extension.h"
#include "postprocess/piece_joining.h"
#include "postprocess/piece_tracking.h"
#include "postprocess/quantiles.h"
#include "postprocess/tree_path.h"
#include "postprocess/vec3.h"
#include "postprocess/vertex_split.h"

namespace {

constexpr double gap_factor = 12.0;
// A tree edge is long, for a point alone in a gap, beyond this many times the tree's 90th
// percentile edge: well past the gaps that points drawn at random along a curve leave.
constexpr double bridge_factor = 3.0;
constexpr double bridge_quantile = 0.9;
constexpr double turn_chord_factor = 8.0;
constexpr double min_ratio = 0.8;
constexpr double max_turn_degrees = 60.0;
// Where steady turns are allowed (judging pieces joined end to end), a turn over the limit
// passes if it is an arc's: at most this much over the whole chord, and over half the chord
// between these shares of it (an arc turns about half as much there; a corner turns all of it
// there, and one further off, such as a hook at a path's end, hardly any of it).
constexpr double steady_turn_degrees = 130.0;
constexpr double steady_share = 0.7;
constexpr double steady_least_share = 0.3;
constexpr double share_of_best = 0.98;
// nats per point by which a cut beside the chosen one must describe the cloud shorter to
// be taken instead
constexpr double shorter_by = 0.2;
// nats per point by which dropping a curve must shorten that description for the curve to be
// taken for a chance alignment of noise
constexpr double noise_margin = 0.5;
// ordered points this far (in median tree edges) from both order neighbours are strays
constexpr double stray_factor = 3.0;
// A piece that is not curve-like is judged again without the leaves of its tree whose edge is
// this many times its median edge, where they are at most this share of its points: noise
// points hanging off a dense curve, each a branch that the longest path does not carry.
constexpr double stray_leaf_factor = 5.0;
constexpr double stray_leaf_share = 0.05;
// a stretch left out of a piece's band is taken for a curve's only when its spacing is at
// most this many times the piece's
constexpr double left_out_density = 2.0;
// Nats a point by which a curve-like piece's points must describe longer as a curve than as
// noise for it to be taken for points of noise that line up by chance. In dense noise such
// pieces grow with the cut and would carry the coverage up past the cut that holds the true
// curves; a sparse true curve describes little shorter than noise, but not this much longer.
constexpr double chance_margin = 5.0;
constexpr std::size_t chance_sample = 64;  // points whose offsets are measured, about
constexpr double height_cap = 1e8;         // the metric's value for perpendicular triplets
constexpr double height_floor = 1e-12;
// triplets in the jobs besides the largest below which one thread does them all
constexpr std::size_t parallel_from = 20000;
// points of a cluster from which its tree is kept for growing the trees of larger clusters
constexpr std::size_t keep_tree_from = 512;

double median(std::vector<double> v) {
    const std::size_t n = v.size();
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (n % 2 == 1) return *mid;
    const double upper = *mid;
    const double lower = *std::max_element(v.begin(), mid);
    return (lower + upper) / 2;
}

std::size_t find(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The point at arc length s along the polyline (cumulative lengths in arc).
Vec3 along(const std::vector<Vec3>& line, const std::vector<double>& arc, double s) {
    auto it = std::upper_bound(arc.begin(), arc.end(), s);
    if (it == arc.begin()) return line.front();
    if (it == arc.end()) return line.back();
    const std::size_t j = static_cast<std::size_t>(it - arc.begin());
    const double span = arc[j] - arc[j - 1];
    const double f = span > 0 ? (s - arc[j - 1]) / span : 0.0;
    const Vec3& a = line[j - 1];
    const Vec3& b = line[j];
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

// The cosine of the turn at vertex i of the polyline (cumulative lengths in arc) between the
// chords of the given length before and after it; 1 where a chord has no length.
double turn_cosine(const std::vector<Vec3>& line, const std::vector<double>& arc, std::size_t i,
                   double chord) {
    const Vec3 p = line[i];
    const Vec3 c0 = p - along(line, arc, arc[i] - chord);
    const Vec3 c1 = along(line, arc, arc[i] + chord) - p;
    const double n0 = norm(c0);
    const double n1 = norm(c1);
    if (!(n0 > 0) || !(n1 > 0)) return 1.0;
    return dot(c0, c1) / (n0 * n1);
}

double turn_angle(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)); }

// No turn sharper than the limit between chords of the given length before and after any
// vertex of the polyline (cumulative lengths in arc) that has room for both; with steady, a
// sharper turn that is an arc's passes (steady_turn_degrees and the shares above).
bool gentle(const std::vector<Vec3>& line, const std::vector<double>& arc, double chord,
            bool steady) {
    const double length = arc.back();
    const double cos_limit = std::cos(max_turn_degrees * pi / 180.0);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double s = arc[i];
        if (!(s >= chord && s <= length - chord)) continue;
        const double cosine = turn_cosine(line, arc, i, chord);
        if (!(cosine < cos_limit)) continue;
        if (!steady) return false;
        const double whole = turn_angle(cosine);
        const double half = turn_angle(turn_cosine(line, arc, i, chord / 2));
        if (!(whole <= steady_turn_degrees * pi / 180.0) || !(half <= steady_share * whole) ||
            !(half >= steady_least_share * whole))
            return false;
    }
    return true;
}

// The lengths of the tree's edges, in its order, and their sum.
double edge_lengths(const std::vector<TreeEdge>& edges, std::vector<double>& lengths) {
    double total = 0.0;
    lengths.reserve(edges.size());
    for (const TreeEdge& e : edges) {
        total += e.length;
        lengths.push_back(e.length);
    }
    return total;
}

// Curve-like: the longest path of the tree carries most of its length, never turns by more
// than the limit over chords of turn_chord_factor spacings (with steady, but as an arc does)
// and never steps across to a curve beside it. local holds the piece's cloud positions, edges
// its tree over positions in local.
bool curve_like(const std::vector<std::size_t>& local, const std::vector<TreeEdge>& edges,
                const PointCloud& cloud, bool steady, std::vector<std::size_t>& path,
                double& spacing) {
    const std::size_t n = local.size();
    if (n < 3) {
        path = local;
        return true;
    }
    std::vector<double> lengths;
    const double total = edge_lengths(edges, lengths);
    if (!(total > 0)) return false;
    const TreePath longest = longest_path(n, edges);
    if (!(longest.length / total >= min_ratio)) return false;

    std::vector<Vec3> line;
    path.clear();
    for (std::size_t v : longest.vertices) {
        line.push_back(position(cloud, local[v]));
        path.push_back(local[v]);
    }
    spacing = median(std::move(lengths));
    return gentle(line, longest.arc, turn_chord_factor * spacing, steady) &&
           find_rung(line, longest.arc, spacing) == no_vertex;
}

double distance(const PointCloud& cloud, std::size_t i, std::size_t j) {
    return norm(position(cloud, i) - position(cloud, j));
}

// For points taken in a meaningful order the path is that order, wherever the curve crosses
// itself. Points far from both order neighbours are strays (noise that joined the cluster)
// and are left out; the rest must hold most of the piece, their path must be nearly as short
// as the piece's tree (no jumping back and forth between curves), and turn gently.
CoverPiece ordered_piece(const std::vector<std::size_t>& local, const std::vector<TreeEdge>& edges,
                         const PointCloud& cloud, bool steady) {
    const std::size_t n = local.size();
    CoverPiece piece{local, false, {}, 0.0};
    if (n < 3) {
        piece.curve_like = true;
        piece.path = local;
        return piece;
    }
    std::vector<double> lengths;
    const double total = edge_lengths(edges, lengths);
    const double spacing = median(lengths);
    const double stray = stray_factor * spacing;
    std::vector<std::size_t> path;
    for (std::size_t i = 0; i < n; ++i) {
        const bool near_before = i > 0 && distance(cloud, local[i - 1], local[i]) <= stray;
        const bool near_after = i + 1 < n && distance(cloud, local[i], local[i + 1]) <= stray;
        if (near_before || near_after) path.push_back(local[i]);
    }
    if (path.size() < 3 || static_cast<double>(path.size()) < min_ratio * static_cast<double>(n))
        return piece;
    std::vector<Vec3> line;
    std::vector<double> arc;
    double run = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) run += distance(cloud, path[i - 1], path[i]);
        line.push_back(position(cloud, path[i]));
        arc.push_back(run);
    }
    if (!(run > 0) || !(total / run >= min_ratio)) return piece;
    if (!gentle(line, arc, turn_chord_factor * spacing, steady)) return piece;
    CoverPiece out{path, true, path, spacing};
    std::sort(out.points.begin(), out.points.end());
    return out;
}

// The piece without the far leaves of its tree (stray_leaf_factor), judged, where there are
// some and not too many; none otherwise. local holds the piece's cloud positions, edges its
// tree over positions in local.
std::optional<CoverPiece> without_stray_leaves(const std::vector<std::size_t>& local,
                                               const std::vector<TreeEdge>& edges,
                                               const PointCloud& cloud, bool steady) {
    const std::size_t n = local.size();
    if (n < 4) return std::nullopt;
    std::vector<double> lengths;
    edge_lengths(edges, lengths);
    const double far = stray_leaf_factor * median(std::move(lengths));
    std::vector<int> degree(n, 0);
    for (const TreeEdge& e : edges) {
        ++degree[e.u];
        ++degree[e.v];
    }
    std::vector<char> stray(n, 0);
    std::size_t strays = 0;
    for (const TreeEdge& e : edges) {
        if (!(e.length > far)) continue;
        // an edge between two leaves is a tree of two points, not a branch
        for (auto [leaf, other] : {std::pair{e.u, e.v}, std::pair{e.v, e.u}}) {
            if (degree[leaf] == 1 && degree[other] != 1) {
                stray[leaf] = 1;
                ++strays;
            }
        }
    }
    if (strays == 0 || n - strays < 3 ||
        static_cast<double>(strays) > stray_leaf_share * static_cast<double>(n))
        return std::nullopt;
    // a tree less some leaves is the tree of the points left
    std::vector<std::size_t> index(n), kept;
    for (std::size_t i = 0; i < n; ++i) {
        if (stray[i]) continue;
        index[i] = kept.size();
        kept.push_back(local[i]);
    }
    std::vector<TreeEdge> kept_edges;
    for (const TreeEdge& e : edges)
        if (!stray[e.u] && !stray[e.v]) kept_edges.push_back({index[e.u], index[e.v], e.length});
    CoverPiece piece{std::move(kept), false, {}, 0.0};
    piece.curve_like =
        curve_like(piece.points, kept_edges, cloud, steady, piece.path, piece.spacing);
    return piece;
}

// Judges a piece: by its order when the cloud has one, else by its tree.
CoverPiece judged_piece(std::vector<std::size_t> local, const std::vector<TreeEdge>& edges,
                        const PointCloud& cloud, bool steady) {
    if (cloud.isOrdered()) return ordered_piece(local, edges, cloud, steady);
    CoverPiece piece{std::move(local), false, {}, 0.0};
    piece.curve_like = curve_like(piece.points, edges, cloud, steady, piece.path, piece.spacing);
    if (!piece.curve_like) {
        std::optional<CoverPiece> trimmed =
            without_stray_leaves(piece.points, edges, cloud, steady);
        if (trimmed && trimmed->curve_like) return std::move(*trimmed);
    }
    return piece;
}

// A noise point alone in a curve's gap bridges it: its two tree edges are each shorter than
// the gap, though far longer than the curve's own (long_edge). A run of long edges through
// points that have no other edges (the bridge) is one gap, measured end to end; where it is
// longer than gap, its edges get an infinite length, so the split cuts them.
void cut_bridged_gaps(std::vector<TreeEdge>& tree, std::size_t n, double gap, double long_edge) {
    if (tree.size() < 3) return;
    auto is_long = [&](const TreeEdge& e) { return e.length > long_edge; };
    if (std::none_of(tree.begin(), tree.end(), is_long)) return;  // most trees
    // of each point: how many tree edges it has, the first two of them, and whether one is short
    std::vector<unsigned> degree(n, 0);
    std::vector<std::array<std::size_t, 2>> first_edges(n);
    std::vector<char> has_short(n, 0);
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (std::size_t v : {tree[i].u, tree[i].v}) {
            if (!is_long(tree[i])) has_short[v] = 1;
            if (degree[v] < 2) first_edges[v][degree[v]] = i;
            ++degree[v];
        }
    auto in_bridge = [&](std::size_t v) { return degree[v] == 2 && !has_short[v]; };
    std::vector<char> done(tree.size(), 0);
    std::vector<std::size_t> run;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (done[i] || !is_long(tree[i]) || !(in_bridge(tree[i].u) || in_bridge(tree[i].v)))
            continue;
        run.assign(1, i);
        done[i] = 1;
        for (std::size_t k = 0; k < run.size(); ++k)
            for (std::size_t v : {tree[run[k]].u, tree[run[k]].v}) {
                if (!in_bridge(v)) continue;
                for (std::size_t f : first_edges[v])
                    if (!done[f]) {
                        done[f] = 1;
                        run.push_back(f);
                    }
            }
        double total = 0.0;
        for (std::size_t f : run) total += tree[f].length;
        if (total > gap)
            for (std::size_t f : run) tree[f].length = std::numeric_limits<double>::infinity();
    }
}

// The pieces of a point set of at least three points, given its Euclidean tree with squared
// lengths.
std::vector<CoverPiece> split_tree(const std::vector<std::size_t>& points,
                                   const std::vector<Edge>& squared, const PointCloud& cloud,
                                   const CoverOptions& options) {
    const std::size_t n = points.size();
    std::vector<TreeEdge> tree;
    tree.reserve(squared.size());
    for (const Edge& e : squared) tree.push_back({e.u, e.v, std::sqrt(e.weight)});
    double gap = options.gap;
    if (!options.gap_given) {
        std::vector<double> lengths(tree.size());
        for (std::size_t i = 0; i < tree.size(); ++i) lengths[i] = tree[i].length;
        const double long_edge = bridge_factor * upper_quantile(lengths, bridge_quantile);
        gap = gap_factor * median(std::move(lengths));
        cut_bridged_gaps(tree, n, gap, long_edge);
    }
    const bool split =
        std::any_of(tree.begin(), tree.end(), [gap](const TreeEdge& e) { return e.length > gap; });
    if (!split) return {judged_piece(points, tree, cloud, options.steady_turns)};

    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (const TreeEdge& e : tree)
        if (!(e.length > gap)) parent[find(parent, e.u)] = find(parent, e.v);
    // pieces numbered by their first position, which keeps their points ascending
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> piece_of_root(n, none), piece(n), position(n);
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = find(parent, i);
        if (piece_of_root[r] == none) {
            piece_of_root[r] = members.size();
            members.emplace_back();
        }
        piece[i] = piece_of_root[r];
        position[i] = members[piece[i]].size();
        members[piece[i]].push_back(i);
    }
    std::vector<std::vector<TreeEdge>> piece_edges(members.size());
    for (const TreeEdge& e : tree) {
        if (e.length > gap) continue;
        // a tree restricted to one of its components is that component's tree
        piece_edges[piece[e.u]].push_back({position[e.u], position[e.v], e.length});
    }
    std::vector<CoverPiece> out;
    for (std::size_t p = 0; p < members.size(); ++p) {
        if (members[p].size() < options.m + 2) continue;
        std::vector<std::size_t> cloud_positions(members[p].size());
        for (std::size_t i = 0; i < members[p].size(); ++i)
            cloud_positions[i] = points[members[p][i]];
        out.push_back(
            judged_piece(std::move(cloud_positions), piece_edges[p], cloud, options.steady_turns));
    }
    return out;
}

// The points of the triplets, ascending. A large cluster is gathered by marking the cloud,
// which beats sorting three entries per triplet.
std::vector<std::size_t> points_of(const std::vector<std::size_t>& triplets,
                                   const TripletPoints& triplet_points, std::size_t cloud_size) {
    std::vector<std::size_t> points;
    if (3 * triplets.size() >= cloud_size / 8) {
        std::vector<unsigned char> marked(cloud_size, 0);
        for (std::size_t t : triplets)
            for (std::size_t p : triplet_points[t]) marked[p] = 1;
        for (std::size_t p = 0; p < cloud_size; ++p)
            if (marked[p]) points.push_back(p);
        return points;
    }
    points.reserve(3 * triplets.size());
    for (std::size_t t : triplets)
        points.insert(points.end(), triplet_points[t].begin(), triplet_points[t].end());
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// A cluster's points and their Euclidean tree (squared lengths).
struct ClusterTree {
    std::vector<std::size_t> points;
    std::vector<Edge> edges;
};

// A cluster that changed at some cut: its triplets, where its judged pieces and its tree go,
// and the tree of the largest cluster inside it judged before, if any.
struct ClusterJob {
    std::vector<std::size_t> triplets;
    std::shared_ptr<std::vector<CoverPiece>> pieces;
    std::shared_ptr<ClusterTree> tree;
    std::shared_ptr<const ClusterTree> inside;
};

// A high cut's large cluster is mostly the large cluster of the cut below; growing that
// cluster's tree is much cheaper than building its own anew.
void judge(ClusterJob& job, const TripletPoints& triplet_points, const PointCloud& cloud,
           const CoverOptions& options, const DescriptionScale& scale) {
    ClusterTree& tree = *job.tree;
    tree.points = points_of(job.triplets, triplet_points, cloud.size());
    std::vector<std::size_t>().swap(job.triplets);
    if (tree.points.size() < 3) {
        *job.pieces = {CoverPiece{tree.points, true, tree.points, 0.0}};
    } else {
        if (job.inside && 2 * job.inside->points.size() >= tree.points.size())
            euclidean_mst_grown(tree.edges, tree.points, job.inside->points, job.inside->edges,
                                cloud);
        else
            euclidean_mst(tree.edges, tree.points, cloud);
        *job.pieces = split_tree(tree.points, tree.edges, cloud, options);
        for (CoverPiece& piece : *job.pieces)
            if (piece.curve_like) piece.chance = chance_piece(piece, cloud, scale);
    }
    job.inside.reset();
    // a small cluster's tree is cheap to build anew; keeping it would cost memory
    if (tree.points.size() < keep_tree_from) tree = ClusterTree();
}

// Calls job(0), ..., job(count - 1), on as many threads as allowed where parallel is true.
// Only the calling thread checks for interrupts; a failure on any thread stops the others and
// is raised once all have left. Each job must touch only its own results.
template <typename Job>
void run_jobs(std::size_t count, bool parallel, const Job& job) {
#ifdef _OPENMP
    const int threads = max_threads();
    if (parallel && threads > 1) {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stop{false};
        std::mutex failure_lock;
        std::exception_ptr failure;
#pragma omp parallel num_threads(threads)
        {
            const bool calling = thread_number() == 0;
            while (!stop.load()) {
                try {
                    if (calling) host::check_interrupt();
                    const std::size_t k = next.fetch_add(1);
                    if (k >= count) break;
                    job(k);
                } catch (...) {
                    std::lock_guard<std::mutex> hold(failure_lock);
                    if (!failure) failure = std::current_exception();
                    stop.store(true);
                }
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
#else
    (void)parallel;
#endif
    for (std::size_t k = 0; k < count; ++k) {
        if (k % 64 == 0) host::check_interrupt();
        job(k);
    }
}

// Judges every job, the largest first. Each job's pieces depend on its cluster alone, so any
// number of threads gives the same pieces.
void judge_clusters(std::vector<ClusterJob>& jobs, const TripletPoints& triplet_points,
                    const PointCloud& cloud, const CoverOptions& options,
                    const DescriptionScale& scale) {
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return jobs[a].triplets.size() > jobs[b].triplets.size();
    });
    // the largest job runs on one thread whatever; the others must be worth the rest
    std::size_t others = 0;
    for (std::size_t k = 1; k < order.size(); ++k) others += jobs[order[k]].triplets.size();
    run_jobs(order.size(), others >= parallel_from,
             [&](std::size_t k) { judge(jobs[order[k]], triplet_points, cloud, options, scale); });
}

// A piece can hold a stretch of another curve as a branch off its path; its band leaves that
// stretch out. The points a piece's band leaves out (and no other band holds) are judged on
// their own, and the curve-like pieces among them, about as dense as the piece they came
// from, join the others, so the curve they belong to can take them back.
void add_left_out_pieces(std::vector<CoverPiece>& pieces,
                         const std::vector<std::vector<std::size_t>>& bands,
                         const PointCloud& cloud, const CoverOptions& options) {
    std::vector<char> in_band(cloud.size(), 0);
    for (const auto& band : bands)
        for (std::size_t p : band) in_band[p] = 1;
    const std::size_t count = pieces.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::size_t> left;
        for (std::size_t p : pieces[i].points)
            if (!in_band[p]) left.push_back(p);
        if (left.size() < options.m + 2) continue;
        const double spacing = pieces[i].spacing;
        for (CoverPiece& piece : split_and_judge(left, cloud, options))
            if (piece.curve_like && piece.points.size() >= options.m + 2 &&
                piece.spacing <= left_out_density * spacing)
                pieces.push_back(std::move(piece));
    }
}

}  // namespace

std::vector<CoverPiece> split_and_judge(const std::vector<std::size_t>& points,
                                        const PointCloud& cloud, const CoverOptions& options) {
    if (points.size() < 3) return {CoverPiece{points, true, points, 0.0}};
    std::vector<Edge> tree;
    euclidean_mst(tree, points, cloud);
    return split_tree(points, tree, cloud, options);
}

CoverResult cover_cut(const TripletPoints& triplet_points, const int* merge, const double* height,
                      const PointCloud& cloud, const CoverOptions& options) {
    CoverResult result;
    result.t = std::numeric_limits<double>::quiet_NaN();
    const std::size_t count = triplet_points.size();
    if (count == 0) return result;
    if (count == 1) {
        if (options.m <= 1)
            result.curves.push_back(points_of({0}, triplet_points, cloud.size()));
        else
            result.removed_clusters = 1;
        return result;
    }

    // Every merge row as an edge between one triplet of each side.
    const std::size_t rows = count - 1;
    std::vector<std::size_t> side_a(rows), side_b(rows), representative(rows);
    auto triplet_of = [&](int entry) {
        return entry < 0 ? static_cast<std::size_t>(-entry - 1)
                         : representative[static_cast<std::size_t>(entry - 1)];
    };
    for (std::size_t r = 0; r < rows; ++r) {
        side_a[r] = triplet_of(merge[r]);
        side_b[r] = triplet_of(merge[rows + r]);
        representative[r] = side_a[r];
    }
    std::vector<double> clean(rows);
    std::vector<std::size_t> usable;
    for (std::size_t r = 0; r < rows; ++r) {
        if (std::isfinite(height[r]) && height[r] < height_cap) {
            clean[r] = std::max(height[r], height_floor);
            usable.push_back(r);
        }
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [&](std::size_t a, std::size_t b) { return clean[a] < clean[b]; });

    const bool merge_all = usable.empty();
    if (merge_all) {
        result.candidates.push_back(std::numeric_limits<double>::infinity());
    } else {
        std::vector<double> h(usable.size());
        for (std::size_t i = 0; i < usable.size(); ++i) h[i] = clean[usable[i]];
        const double med = median(h);
        const double top = clean[usable.back()];
        const double steps = std::ceil(2.0 * std::log2(top / med)) + 1.0;
        const int last = static_cast<int>(std::max(22.0, std::min(200.0, steps)));
        for (int j = 0; j <= last; ++j) result.candidates.push_back(med * std::pow(2.0, j / 2.0));
    }

    // Union-find over triplets; each root keeps its members as a linked list, the pieces
    // judged when it last changed and the tree of the largest cluster judged inside it.
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> parent(count), size(count, 1), next(count, none), head(count),
        tail(count);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    std::iota(head.begin(), head.end(), std::size_t{0});
    std::iota(tail.begin(), tail.end(), std::size_t{0});
    using Pieces = std::shared_ptr<const std::vector<CoverPiece>>;
    std::vector<Pieces> judged(count);
    std::vector<std::shared_ptr<const ClusterTree>> inside(count);
    auto unite = [&](std::size_t x, std::size_t y) {
        std::size_t a = find(parent, x), b = find(parent, y);
        if (a == b) return;
        if (size[a] < size[b]) std::swap(a, b);
        parent[b] = a;
        size[a] += size[b];
        next[tail[a]] = head[b];
        tail[a] = tail[b];
        judged[a].reset();
        judged[b].reset();
        if (inside[b] && (!inside[a] || inside[b]->points.size() > inside[a]->points.size()))
            inside[a] = std::move(inside[b]);
        inside[b].reset();
    };

    // The clusters of each cut still in the running, in the order of their first triplet.
    std::vector<std::vector<Pieces>> kept(result.candidates.size());
    std::vector<std::size_t> stamp(cloud.size(), 0), seen(count, none);
    std::vector<std::size_t> small(result.candidates.size(), 0);
    std::vector<ClusterJob> jobs;
    const DescriptionScale scale = description_scale(cloud);
    std::size_t best = 0;
    std::size_t next_edge = 0;
    auto can_be_chosen = [&](std::size_t i) {
        return static_cast<double>(result.coverage[i]) >= share_of_best * static_cast<double>(best);
    };
    for (std::size_t j = 0; j < result.candidates.size(); ++j) {
        host::check_interrupt();
        const double t = result.candidates[j];
        if (merge_all) {
            for (std::size_t r = 0; r < rows; ++r) unite(side_a[r], side_b[r]);
        } else {
            while (next_edge < usable.size() && clean[usable[next_edge]] < t) {
                unite(side_a[usable[next_edge]], side_b[usable[next_edge]]);
                ++next_edge;
            }
        }
        std::vector<Pieces> clusters;
        jobs.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t root = find(parent, i);
            if (seen[root] == j) continue;
            seen[root] = j;
            if (size[root] < options.m) {
                ++small[j];
                continue;
            }
            if (!judged[root]) {
                ClusterJob job;
                job.triplets.reserve(size[root]);
                for (std::size_t v = head[root]; v != none; v = next[v]) job.triplets.push_back(v);
                job.pieces = std::make_shared<std::vector<CoverPiece>>();
                job.tree = std::make_shared<ClusterTree>();
                job.inside = std::move(inside[root]);
                judged[root] = job.pieces;
                inside[root] = job.tree;
                jobs.push_back(std::move(job));
            }
            clusters.push_back(judged[root]);
        }
        judge_clusters(jobs, triplet_points, cloud, options, scale);

        std::size_t covered = 0;
        for (const Pieces& cluster : clusters) {
            for (const CoverPiece& piece : *cluster) {
                if (!piece.curve_like || piece.chance) continue;
                for (std::size_t p : piece.points) {
                    if (stamp[p] == j + 1) continue;
                    stamp[p] = j + 1;
                    ++covered;
                }
            }
        }
        result.coverage.push_back(covered);
        best = std::max(best, covered);
        kept[j] = std::move(clusters);
        // A cut below the share of the best so far can never be chosen; it is kept while it
        // lies next to one that can, to be weighed against it. The newest cut waits for the next.
        for (std::size_t i = 0; i < j; ++i)
            if (!can_be_chosen(i) && !(i > 0 && can_be_chosen(i - 1)) && !can_be_chosen(i + 1))
                kept[i].clear();
    }

    std::size_t chosen = 0;
    for (std::size_t j = 0; j < result.coverage.size(); ++j)
        if (can_be_chosen(j)) chosen = j;
    auto pieces_at = [&](std::size_t j) {
        std::vector<CoverPiece> pieces;
        for (const Pieces& cluster : kept[j])
            for (const CoverPiece& piece : *cluster)
                if (piece.curve_like) pieces.push_back(piece);
        return pieces;
    };
    auto curves_at = [&](std::size_t j) { return finish_curves(pieces_at(j), cloud, options); };
    // The coverage is flat near its best, and the cut just below or above the chosen one can
    // give the better curves: it is taken where they describe the cloud shorter by a clear
    // margin. The three are finished side by side where threads allow.
    std::vector<std::size_t> cuts{chosen};
    for (std::size_t j : {chosen - 1, chosen + 1})  // below the first cut, j wraps past the end
        if (j < result.candidates.size()) cuts.push_back(j);
    std::vector<std::vector<std::vector<std::size_t>>> curves(cuts.size());
    std::vector<double> lengths(cuts.size());
    auto weigh = [&](std::size_t k) {
        curves[k] = curves_at(cuts[k]);
        lengths[k] = description_length(curves[k], cloud);
    };
    run_jobs(cuts.size(), true, weigh);
    std::size_t pick = 0;
    double shortest = lengths[0] - shorter_by * static_cast<double>(cloud.size());
    for (std::size_t k = 1; k < cuts.size(); ++k) {
        if (lengths[k] < shortest) {
            shortest = lengths[k];
            pick = k;
        }
    }
    chosen = cuts[pick];
    result.t = result.candidates[chosen];
    result.removed_clusters = small[chosen];
    // In a noisy cloud some points line up by chance, and walking on and banding make curves
    // of them; they describe their points no better than noise does.
    auto cleaned = [&](std::vector<std::vector<std::size_t>> found,
                       const std::vector<std::vector<std::size_t>>* paths = nullptr) {
        return drop_duplicate_curves(
            drop_noise_curves(std::move(found), cloud, noise_margin, paths), cloud);
    };
    result.curves = cleaned(std::move(curves[pick]));
    result.finished = result.curves;
    if (!options.tracks) return result;
    // Where curves run a few spacings apart (parallel lines, the turns of interleaved helices)
    // or points lie at random along them, the finished pieces step from one curve to the next;
    // the same pieces followed on as tracks keep to their curves. The tracks are taken where
    // they describe the cloud shorter.
    std::vector<CoverPiece> seeds = pieces_at(chosen);
    CloudIndex index(cloud);
    split_at_vertices(seeds, cloud, index, options);
    // a gap the caller gives splits tracks as it splits pieces
    const double longest_step =
        options.gap_given ? options.gap : std::numeric_limits<double>::infinity();
    std::vector<CoverPiece> tracks = track_pieces(seeds, cloud, index, longest_step);
    split_at_vertices(tracks, cloud, index, options);
    // a track's path is its curve's: a tree through points drawn at random along a helix can
    // cross between its turns
    std::vector<std::vector<std::size_t>> paths;
    for (const CoverPiece& track : tracks) paths.push_back(track.path);
    std::vector<std::vector<std::size_t>> tracked =
        cleaned(curve_bands(tracks, cloud, index), &paths);
    // where both describe the cloud alike (often the same curves in another order), rounding
    // must not decide: a scaled copy of the cloud gets the curves the cloud gets
    const double finished_length = description_length(result.curves, cloud);
    if (description_length(tracked, cloud) < finished_length - 1e-9 * std::fabs(finished_length)) {
        result.curves = std::move(tracked);
        result.tracks = true;
    }
    return result;
}

bool chance_piece(const CoverPiece& piece, const PointCloud& cloud, const DescriptionScale& scale) {
    if (!scale.informative || piece.points.size() < 3 || piece.path.size() < 2) return false;
    double length = 0.0;
    for (std::size_t k = 1; k < piece.path.size(); ++k)
        length += norm(position(cloud, piece.path[k]) - position(cloud, piece.path[k - 1]));
    // the offsets of a few dozen points tell the spread well enough for so wide a margin
    const std::size_t stride = std::max<std::size_t>(1, piece.points.size() / chance_sample);
    const double place =
        place_cost(length, neighbour_line_offset(piece.points, cloud, stride), scale);
    const double as_curve = curve_point_cost(piece.points.size(), place, scale) +
                            curve_price(scale) / static_cast<double>(piece.points.size());
    return as_curve - scale.log_volume > chance_margin;
}

std::vector<std::vector<std::size_t>> finish_curves(std::vector<CoverPiece> pieces,
                                                    const PointCloud& cloud,
                                                    const CoverOptions& options) {
    CloudIndex index(cloud);
    add_left_out_pieces(pieces, curve_bands(pieces, cloud, index), cloud, options);
    extend_pieces(pieces, cloud, index);
    split_at_vertices(pieces, cloud, index, options);
    pieces = join_pieces(std::move(pieces), cloud, index, options);
    const std::size_t joined = pieces.size();
    std::vector<std::vector<std::size_t>> bands = merge_overlapping(pieces, cloud, index, options);
    if (pieces.size() == joined) return bands;
    // a merged piece may now continue another end to end
    return curve_bands(join_pieces(std::move(pieces), cloud, index, options), cloud, index);
}

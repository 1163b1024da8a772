// When a piece looks like one curve: its Euclidean tree split at gaps (also where a noise point
// alone in a gap bridges it), judged by its straightness and its sharpest turn, where it fails
// so once more without a few far leaves (noise hanging off a dense curve).
#include "curves/piece_judgement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "curves/path_end.h"
#include "curves/path_rung.h"
#include "geometry/euclidean_mst.h"
#include "geometry/quantiles.h"
#include "geometry/tree_path.h"
#include "geometry/union_find.h"
#include "geometry/vec3.h"

namespace {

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
            bool steady, const JudgementOptions& options) {
    const double length = arc.back();
    const double cos_limit = std::cos(options.max_turn_degrees * pi / 180.0);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double s = arc[i];
        if (!(s >= chord && s <= length - chord)) continue;
        const double cosine = turn_cosine(line, arc, i, chord);
        if (!(cosine < cos_limit)) continue;
        if (!steady) return false;
        const double whole = turn_angle(cosine);
        const double half = turn_angle(turn_cosine(line, arc, i, chord / 2));
        if (!(whole <= options.steady_turn_degrees * pi / 180.0) ||
            !(half <= options.steady_share * whole) ||
            !(half >= options.steady_least_share * whole))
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
                const PointCloud& cloud, bool steady, const JudgementOptions& options,
                std::vector<std::size_t>& path, double& spacing) {
    const std::size_t n = local.size();
    if (n < 3) {
        path = local;
        return true;
    }
    std::vector<double> lengths;
    const double total = edge_lengths(edges, lengths);
    if (!(total > 0)) return false;
    const TreePath longest = longest_path(n, edges);
    if (!(longest.length / total >= options.min_ratio)) return false;

    std::vector<Vec3> line;
    path.clear();
    for (std::size_t v : longest.vertices) {
        line.push_back(position(cloud, local[v]));
        path.push_back(local[v]);
    }
    spacing = median(std::move(lengths));
    return gentle(line, longest.arc, options.turn_chord_factor * spacing, steady, options) &&
           find_rung(line, longest.arc, spacing, options.rungs) == no_vertex;
}

double distance(const PointCloud& cloud, std::size_t i, std::size_t j) {
    return norm(position(cloud, i) - position(cloud, j));
}

// For points taken in a meaningful order the path is that order, wherever the curve crosses
// itself. Points far from both order neighbours are strays (noise that joined the cluster)
// and are left out; the rest must hold most of the piece, their path must be nearly as short
// as the piece's tree (no jumping back and forth between curves), and turn gently.
CoverPiece ordered_piece(const std::vector<std::size_t>& local, const std::vector<TreeEdge>& edges,
                         const PointCloud& cloud, bool steady, const JudgementOptions& options) {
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
    const double stray = options.stray_factor * spacing;
    std::vector<std::size_t> path;
    for (std::size_t i = 0; i < n; ++i) {
        const bool near_before = i > 0 && distance(cloud, local[i - 1], local[i]) <= stray;
        const bool near_after = i + 1 < n && distance(cloud, local[i], local[i + 1]) <= stray;
        if (near_before || near_after) path.push_back(local[i]);
    }
    if (path.size() < 3 ||
        static_cast<double>(path.size()) < options.min_ratio * static_cast<double>(n))
        return piece;
    std::vector<Vec3> line;
    std::vector<double> arc;
    double run = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) run += distance(cloud, path[i - 1], path[i]);
        line.push_back(position(cloud, path[i]));
        arc.push_back(run);
    }
    if (!(run > 0) || !(total / run >= options.min_ratio)) return piece;
    if (!gentle(line, arc, options.turn_chord_factor * spacing, steady, options)) return piece;
    CoverPiece out{path, true, path, spacing};
    std::sort(out.points.begin(), out.points.end());
    return out;
}

// The piece without the far leaves of its tree (options.stray_leaf_factor), judged, where there are
// some and not too many; none otherwise. local holds the piece's cloud positions, edges its
// tree over positions in local.
std::optional<CoverPiece> without_stray_leaves(const std::vector<std::size_t>& local,
                                               const std::vector<TreeEdge>& edges,
                                               const PointCloud& cloud, bool steady,
                                               const JudgementOptions& options) {
    const std::size_t n = local.size();
    if (n < 4) return std::nullopt;
    std::vector<double> lengths;
    edge_lengths(edges, lengths);
    const double far = options.stray_leaf_factor * median(std::move(lengths));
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
        static_cast<double>(strays) > options.stray_leaf_share * static_cast<double>(n))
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
        curve_like(piece.points, kept_edges, cloud, steady, options, piece.path, piece.spacing);
    return piece;
}

// Judges a piece: by its order when the cloud has one, else by its tree.
CoverPiece judged_piece(std::vector<std::size_t> local, const std::vector<TreeEdge>& edges,
                        const PointCloud& cloud, const CoverOptions& cover) {
    const bool steady = cover.steady_turns;
    const JudgementOptions& options = cover.judgement;
    if (cloud.isOrdered()) return ordered_piece(local, edges, cloud, steady, options);
    CoverPiece piece{std::move(local), false, {}, 0.0};
    piece.curve_like =
        curve_like(piece.points, edges, cloud, steady, options, piece.path, piece.spacing);
    if (!piece.curve_like) {
        std::optional<CoverPiece> trimmed =
            without_stray_leaves(piece.points, edges, cloud, steady, options);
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

}  // namespace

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
        const JudgementOptions& judging = options.judgement;
        const double long_edge =
            judging.bridge_factor * upper_quantile(lengths, judging.bridge_quantile);
        gap = judging.gap_factor * median(std::move(lengths));
        cut_bridged_gaps(tree, n, gap, long_edge);
    }
    const bool split =
        std::any_of(tree.begin(), tree.end(), [gap](const TreeEdge& e) { return e.length > gap; });
    if (!split) return {judged_piece(points, tree, cloud, options)};

    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (const TreeEdge& e : tree)
        if (!(e.length > gap)) parent[find_root(parent, e.u)] = find_root(parent, e.v);
    // pieces numbered by their first position, which keeps their points ascending
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> piece_of_root(n, none), piece(n), position(n);
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = find_root(parent, i);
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
        out.push_back(judged_piece(std::move(cloud_positions), piece_edges[p], cloud, options));
    }
    return out;
}

std::vector<CoverPiece> split_and_judge(const std::vector<std::size_t>& points,
                                        const PointCloud& cloud, const CoverOptions& options) {
    if (points.size() < 3) return {CoverPiece{points, true, points, 0.0}};
    std::vector<Edge> tree;
    euclidean_mst(tree, points, cloud);
    return split_tree(points, tree, cloud, options);
}

bool chance_piece(const CoverPiece& piece, const PointCloud& cloud, const DescriptionScale& scale,
                  const JudgementOptions& options) {
    if (!scale.informative || piece.points.size() < 3 || piece.path.size() < 2) return false;
    double length = 0.0;
    for (std::size_t k = 1; k < piece.path.size(); ++k)
        length += norm(position(cloud, piece.path[k]) - position(cloud, piece.path[k - 1]));
    // the offsets of a few dozen points tell the spread well enough for so wide a margin
    const std::size_t stride =
        std::max<std::size_t>(1, piece.points.size() / options.chance_sample);
    const double place = place_cost(
        length, neighbour_line_offset(piece.points, cloud, scale.options.line_neighbours, stride),
        scale);
    const double as_curve = curve_point_cost(piece.points.size(), place, scale) +
                            curve_price(scale) / static_cast<double>(piece.points.size());
    return as_curve - scale.log_volume > options.chance_margin;
}

double curve_like_share(const std::vector<std::vector<std::size_t>>& curves,
                        const PointCloud& cloud, CoverOptions options) {
    options.m = 1;
    std::size_t all = 0, passing = 0;
    for (const auto& curve : curves) {
        all += curve.size();
        bool passes = true;
        if (curve.size() >= 3)
            for (const CoverPiece& piece : split_and_judge(curve, cloud, options))
                passes = passes && piece.curve_like;
        if (passes) passing += curve.size();
    }
    return all == 0 ? 1.0 : static_cast<double>(passing) / static_cast<double>(all);
}

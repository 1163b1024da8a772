// The cover rule: candidate cuts on a geometric grid above the median merge height, one
// union-find pass over the merges for all of them, each cluster's pieces judged, the highest
// cut whose curve-like pieces cover nearly the most points chosen, the cuts beside it weighed
// against it once finished, and the pieces followed on as tracks where they describe shorter.
#include "curves/cover_cut.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>

#include "curves/curve_band.h"
#include "curves/curve_finishing.h"
#include "curves/description_length.h"
#include "curves/duplicate_curves.h"
#include "curves/noise_curves.h"
#include "curves/piece_judgement.h"
#include "curves/piece_tracking.h"
#include "curves/vertex_split.h"
#include "geometry/cloud_index.h"
#include "geometry/euclidean_mst.h"
#include "geometry/quantiles.h"
#include "geometry/union_find.h"
#include "hclust/parallel/thread_room.h"
#include "hclust/parallel/threads.h"
#include "host.h"

namespace {

constexpr double height_cap = 1e8;  // the metric's value for perpendicular triplets
constexpr double height_floor = 1e-12;
// triplets in the jobs besides the largest below which one thread does them all
constexpr std::size_t parallel_from = 20000;
// points of a cluster from which its tree is kept for growing the trees of larger clusters
constexpr std::size_t keep_tree_from = 512;
// shares of the rule's time reported for trying the cuts, and for that and finishing together
constexpr double share_of_cuts = 0.6;
constexpr double share_before_tracks = 0.8;
// relative distance within which a given cut height is taken for the candidate it rounds
constexpr double at_tolerance = 1e-3;

void report_step(double fraction, const std::string& doing) {
    host::progress_within(fraction, doing.c_str());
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
            if (piece.curve_like)
                piece.chance = chance_piece(piece, cloud, scale, options.judgement);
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
    const int threads = usable_threads();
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

// The cover rule; where at is a number (not NaN), the cut at that height finished as the rule
// finishes the cut it chooses, the cuts of the grid below it tried first as the rule tries them
// (so that the trees are grown alike and the chosen cut's curves come out the same).
CoverResult cover_cut_of(const TripletPoints& triplet_points, const int* merge,
                         const double* height, const PointCloud& cloud, const CoverOptions& options,
                         double at) {
    const bool given = !std::isnan(at);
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
        const CutChoiceOptions& grid = options.choice;
        const double steps = std::ceil(grid.cuts_per_doubling * std::log2(top / med)) + 1.0;
        const int last =
            static_cast<int>(std::max(grid.least_cuts, std::min(grid.most_cuts, steps)));
        for (int j = 0; j <= last; ++j)
            result.candidates.push_back(med * std::pow(2.0, j / grid.cuts_per_doubling));
    }
    if (given && !merge_all) {
        // a height as print shows it, to four digits, is the grid's: the grid is sqrt(2) apart
        // by default
        std::vector<double> below;
        double cut = at;
        for (double t : result.candidates) {
            if (std::fabs(t - at) <= at_tolerance * t) cut = t;
            if (t < at && cut != t) below.push_back(t);
        }
        below.push_back(cut);
        result.candidates = std::move(below);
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
        std::size_t a = find_root(parent, x), b = find_root(parent, y);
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
    const DescriptionScale scale = description_scale(cloud, options.description);
    std::size_t best = 0;
    std::size_t next_edge = 0;
    auto can_be_chosen = [&](std::size_t i) {
        return static_cast<double>(result.coverage[i]) >=
               options.choice.share_of_best * static_cast<double>(best);
    };
    for (std::size_t j = 0; j < result.candidates.size(); ++j) {
        host::check_interrupt();
        report_step(
            share_of_cuts * static_cast<double>(j) / static_cast<double>(result.candidates.size()),
            "cut " + std::to_string(j + 1) + " of " + std::to_string(result.candidates.size()));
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
            const std::size_t root = find_root(parent, i);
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
        if (can_be_chosen(j) || (given && j + 1 == result.coverage.size())) chosen = j;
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
        if (j < result.candidates.size() && !given) cuts.push_back(j);
    report_step(share_of_cuts, "finishing the pieces");
    std::vector<std::vector<std::vector<std::size_t>>> curves(cuts.size());
    std::vector<double> lengths(cuts.size());
    auto weigh = [&](std::size_t k) {
        curves[k] = curves_at(cuts[k]);
        lengths[k] = description_length(curves[k], cloud, options.description);
    };
    run_jobs(cuts.size(), true, weigh);
    std::size_t pick = 0;
    double shortest = lengths[0] - options.choice.shorter_by * static_cast<double>(cloud.size());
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
            drop_noise_curves(std::move(found), cloud, options.noise, options.description, paths),
            cloud, options.duplicates);
    };
    result.curves = cleaned(std::move(curves[pick]));
    result.finished = result.curves;
    if (!options.tracks) return result;
    // Where curves run a few spacings apart (parallel lines, the turns of interleaved helices)
    // or points lie at random along them, the finished pieces step from one curve to the next;
    // the same pieces followed on as tracks keep to their curves. The tracks are taken where
    // they describe the cloud shorter.
    report_step(share_before_tracks, "following the pieces as tracks");
    std::vector<CoverPiece> seeds = pieces_at(chosen);
    CloudIndex index(cloud);
    split_at_vertices(seeds, cloud, index, options);
    // a gap the caller gives splits tracks as it splits pieces
    const double longest_step =
        options.gap_given ? options.gap : std::numeric_limits<double>::infinity();
    std::vector<CoverPiece> tracks = track_pieces(seeds, cloud, index, longest_step, options);
    split_at_vertices(tracks, cloud, index, options);
    // a track's path is its curve's: a tree through points drawn at random along a helix can
    // cross between its turns
    std::vector<std::vector<std::size_t>> paths;
    for (const CoverPiece& track : tracks) paths.push_back(track.path);
    std::vector<std::vector<std::size_t>> tracked =
        cleaned(curve_bands(tracks, cloud, index, options.band), &paths);
    // where both describe the cloud alike (often the same curves in another order), rounding
    // must not decide: a scaled copy of the cloud gets the curves the cloud gets
    const double finished_length = description_length(result.curves, cloud, options.description);
    if (description_length(tracked, cloud, options.description) <
        finished_length - 1e-9 * std::fabs(finished_length)) {
        result.curves = std::move(tracked);
        result.tracks = true;
    }
    return result;
}

}  // namespace

CoverResult cover_cut(const TripletPoints& triplet_points, const int* merge, const double* height,
                      const PointCloud& cloud, const CoverOptions& options) {
    return cover_cut_of(triplet_points, merge, height, cloud, options,
                        std::numeric_limits<double>::quiet_NaN());
}

CoverResult cover_cut_at(const TripletPoints& triplet_points, const int* merge,
                         const double* height, const PointCloud& cloud, const CoverOptions& options,
                         double t) {
    return cover_cut_of(triplet_points, merge, height, cloud, options, t);
}

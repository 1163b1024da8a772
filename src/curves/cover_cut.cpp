// The cover rule: candidate cuts on a geometric grid above the median merge height, one
// union-find pass over the merges for all of them, each cluster's pieces judged, the highest
// cut whose curve-like pieces cover nearly the most points chosen, the cuts beside it weighed
// against it once finished, and the pieces followed on as tracks where they describe shorter.
#include "curves/cover_cut.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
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
#include "host.h"
#include "parallel/thread_room.h"
#include "parallel/threads.h"
#include "timing/stage_clock.h"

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
// Only the calling thread asks the host about interrupts: between jobs, wherever a job calls
// host::check_interrupt_anywhere(), and while it waits for the others to finish theirs. A
// failure on any thread stops the others at their next check or job, and is raised once all
// have left. Each job must touch only its own results.
template <typename Job>
void run_jobs(std::size_t count, bool parallel, const Job& job) {
#ifdef _OPENMP
    const int threads = usable_threads();
    if (parallel && threads > 1) {
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> running{0};  // threads that may be in a job
        std::atomic<bool> stop{false};
        std::mutex failure_lock;
        std::exception_ptr failure;
        auto fail = [&] {
            std::lock_guard<std::mutex> hold(failure_lock);
            if (!failure) failure = std::current_exception();
            stop.store(true);
        };
        // the calling thread of the library call, not a worker of an outer region
        const bool caller_outside = host::WorkerScope::flag() == nullptr;
#pragma omp parallel num_threads(threads)
        {
            const bool calling = caller_outside && thread_number() == 0;
            std::optional<host::WorkerScope> worker;  // on the stack: a worker thread's first
            // heap allocation reserves it an arena of its own, room a memory limit may lack
            if (!calling) worker.emplace(stop);
            while (!stop.load()) {
                running.fetch_add(1);
                try {
                    host::check_interrupt_anywhere();
                    const std::size_t k = next.fetch_add(1);
                    if (k >= count) {
                        running.fetch_sub(1);
                        break;
                    }
                    job(k);
                } catch (const host::stopped&) {
                    running.fetch_sub(1);
                    break;  // the failure that stopped the region is raised
                } catch (...) {
                    fail();
                }
                running.fetch_sub(1);
            }
            // every job is taken; while the others finish theirs, the user may still interrupt
            while (calling && !stop.load() && running.load() > 0) {
                try {
                    host::check_interrupt();
                } catch (...) {
                    fail();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
#else
    (void)parallel;
#endif
    for (std::size_t k = 0; k < count; ++k) {
        if (k % 64 == 0) host::check_interrupt_anywhere();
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

// The merges of the dendrogram as edges between one triplet of each side, and the rows the cuts
// make, ascending by height: those at a usable height (finite, under the metric's cap), or,
// where there is none, every row at once.
struct MergeEdges {
    std::vector<std::size_t> a, b;
    std::vector<double> height;       // of the usable rows, at least height_floor
    std::vector<std::size_t> usable;  // rows at a usable height, ascending by it
    bool merge_all() const { return usable.empty(); }
};

MergeEdges merge_edges(std::size_t count, const int* merge, const double* height) {
    const std::size_t rows = count - 1;
    MergeEdges edges;
    edges.a.resize(rows);
    edges.b.resize(rows);
    std::vector<std::size_t> representative(rows);
    auto triplet_of = [&](int entry) {
        return entry < 0 ? static_cast<std::size_t>(-entry - 1)
                         : representative[static_cast<std::size_t>(entry - 1)];
    };
    for (std::size_t r = 0; r < rows; ++r) {
        edges.a[r] = triplet_of(merge[r]);
        edges.b[r] = triplet_of(merge[rows + r]);
        representative[r] = edges.a[r];
    }
    edges.height.resize(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        if (std::isfinite(height[r]) && height[r] < height_cap) {
            edges.height[r] = std::max(height[r], height_floor);
            edges.usable.push_back(r);
        }
    }
    std::stable_sort(edges.usable.begin(), edges.usable.end(), [&](std::size_t a, std::size_t b) {
        return edges.height[a] < edges.height[b];
    });
    return edges;
}

// The candidate cuts: a geometric grid from the median usable height on, up to the highest; one
// cut at infinity where no height is usable.
std::vector<double> candidate_cuts(const MergeEdges& edges, const CutChoiceOptions& grid) {
    if (edges.merge_all()) return {std::numeric_limits<double>::infinity()};
    std::vector<double> h(edges.usable.size());
    for (std::size_t i = 0; i < edges.usable.size(); ++i) h[i] = edges.height[edges.usable[i]];
    const double med = median(h);
    const double top = edges.height[edges.usable.back()];
    const double steps = std::ceil(grid.cuts_per_doubling * std::log2(top / med)) + 1.0;
    const int last = static_cast<int>(std::max(grid.least_cuts, std::min(grid.most_cuts, steps)));
    std::vector<double> cuts;
    for (int j = 0; j <= last; ++j) cuts.push_back(med * std::pow(2.0, j / grid.cuts_per_doubling));
    return cuts;
}

// The candidates below the height at, then at itself, or the candidate within at_tolerance of
// it: a height as print shows it, to four digits, is the grid's (sqrt(2) apart by default).
std::vector<double> cuts_up_to(const std::vector<double>& candidates, double at) {
    std::vector<double> below;
    double cut = at;
    for (double t : candidates) {
        if (std::fabs(t - at) <= at_tolerance * t) cut = t;
        if (t < at && cut != t) below.push_back(t);
    }
    below.push_back(cut);
    return below;
}

using Pieces = std::shared_ptr<const std::vector<CoverPiece>>;

// The clusters of the nested cuts, grown merge by merge: union-find over triplets whose roots
// keep their members as a linked list, the pieces judged when the cluster last changed and the
// tree of the largest cluster judged inside it.
class GrowingClusters {
  public:
    explicit GrowingClusters(std::size_t count)
        : parent_(count),
          size_(count, 1),
          next_(count, none_),
          head_(count),
          tail_(count),
          judged_(count),
          inside_(count),
          seen_(count, none_) {
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
        std::iota(head_.begin(), head_.end(), std::size_t{0});
        std::iota(tail_.begin(), tail_.end(), std::size_t{0});
    }

    void unite(std::size_t x, std::size_t y) {
        std::size_t a = find_root(parent_, x), b = find_root(parent_, y);
        if (a == b) return;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
        next_[tail_[a]] = head_[b];
        tail_[a] = tail_[b];
        judged_[a].reset();
        judged_[b].reset();
        if (inside_[b] && (!inside_[a] || inside_[b]->points.size() > inside_[a]->points.size()))
            inside_[a] = std::move(inside_[b]);
        inside_[b].reset();
    }

    // The pieces of the clusters of at least m triplets of cut number j, in the order of their
    // first triplet: judged before where the cluster has not changed since, else judged by a job
    // added to jobs. small counts the clusters under m triplets.
    std::vector<Pieces> clusters(std::size_t j, std::size_t m, std::vector<ClusterJob>& jobs,
                                 std::size_t& small) {
        std::vector<Pieces> out;
        for (std::size_t i = 0; i < parent_.size(); ++i) {
            const std::size_t root = find_root(parent_, i);
            if (seen_[root] == j) continue;
            seen_[root] = j;
            if (size_[root] < m) {
                ++small;
                continue;
            }
            if (!judged_[root]) {
                ClusterJob job;
                job.triplets.reserve(size_[root]);
                for (std::size_t v = head_[root]; v != none_; v = next_[v])
                    job.triplets.push_back(v);
                job.pieces = std::make_shared<std::vector<CoverPiece>>();
                job.tree = std::make_shared<ClusterTree>();
                job.inside = std::move(inside_[root]);
                judged_[root] = job.pieces;
                inside_[root] = job.tree;
                jobs.push_back(std::move(job));
            }
            out.push_back(judged_[root]);
        }
        return out;
    }

  private:
    static constexpr std::size_t none_ = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> parent_, size_, next_, head_, tail_;
    std::vector<Pieces> judged_;
    std::vector<std::shared_ptr<const ClusterTree>> inside_;
    std::vector<std::size_t> seen_;  // of each root, the cut that last listed it
};

// The points on curve-like pieces, chance pieces aside, each counted once; stamp marks the points
// counted with mark.
std::size_t covered_points(const std::vector<Pieces>& clusters, std::vector<std::size_t>& stamp,
                           std::size_t mark) {
    std::size_t covered = 0;
    for (const Pieces& cluster : clusters) {
        for (const CoverPiece& piece : *cluster) {
            if (!piece.curve_like || piece.chance) continue;
            for (std::size_t p : piece.points) {
                if (stamp[p] == mark) continue;
                stamp[p] = mark;
                ++covered;
            }
        }
    }
    return covered;
}

// Each cut's coverage, its clusters under m triplets, and the judged clusters of the cuts that
// can still be chosen or weighed against one that can.
struct JudgedCuts {
    std::vector<std::size_t> coverage;
    std::vector<std::size_t> small;
    std::vector<std::vector<Pieces>> kept;
};

// Whether a cut that covers covered points can be chosen when the best cut covers best.
bool near_best(std::size_t covered, std::size_t best, const CutChoiceOptions& choice) {
    return static_cast<double>(covered) >= choice.share_of_best * static_cast<double>(best);
}

// The coverage pass: the cuts in ascending order, each cluster judged when it changed, the
// trees of the largest clusters grown from one cut to the next.
JudgedCuts judge_cuts(const MergeEdges& edges, const std::vector<double>& cuts,
                      const TripletPoints& triplet_points, const PointCloud& cloud,
                      const CoverOptions& options) {
    JudgedCuts out;
    out.kept.resize(cuts.size());
    out.small.assign(cuts.size(), 0);
    GrowingClusters growing(triplet_points.size());
    std::vector<std::size_t> stamp(cloud.size(), 0);
    std::vector<ClusterJob> jobs;
    const DescriptionScale scale = description_scale(cloud, options.description);
    std::size_t best = 0;
    std::size_t next_edge = 0;
    auto can_be_chosen = [&](std::size_t i) {
        return near_best(out.coverage[i], best, options.choice);
    };
    for (std::size_t j = 0; j < cuts.size(); ++j) {
        host::check_interrupt();
        report_step(share_of_cuts * static_cast<double>(j) / static_cast<double>(cuts.size()),
                    "cut " + std::to_string(j + 1) + " of " + std::to_string(cuts.size()));
        if (edges.merge_all()) {
            for (std::size_t r = 0; r < edges.a.size(); ++r) growing.unite(edges.a[r], edges.b[r]);
        } else {
            while (next_edge < edges.usable.size() &&
                   edges.height[edges.usable[next_edge]] < cuts[j]) {
                const std::size_t r = edges.usable[next_edge];
                growing.unite(edges.a[r], edges.b[r]);
                ++next_edge;
            }
        }
        jobs.clear();
        std::vector<Pieces> clusters = growing.clusters(j, options.m, jobs, out.small[j]);
        judge_clusters(jobs, triplet_points, cloud, options, scale);
        const std::size_t covered = covered_points(clusters, stamp, j + 1);
        out.coverage.push_back(covered);
        best = std::max(best, covered);
        out.kept[j] = std::move(clusters);
        // A cut below the share of the best so far can never be chosen; it is kept while it
        // lies next to one that can, to be weighed against it. The newest cut waits for the next.
        for (std::size_t i = 0; i < j; ++i)
            if (!can_be_chosen(i) && !(i > 0 && can_be_chosen(i - 1)) && !can_be_chosen(i + 1))
                out.kept[i].clear();
    }
    return out;
}

// The highest cut whose coverage is near the best.
std::size_t highest_near_best(const std::vector<std::size_t>& coverage,
                              const CutChoiceOptions& choice) {
    const std::size_t best = *std::max_element(coverage.begin(), coverage.end());
    std::size_t chosen = 0;
    for (std::size_t j = 0; j < coverage.size(); ++j)
        if (near_best(coverage[j], best, choice)) chosen = j;
    return chosen;
}

// The curve-like pieces of a cut's clusters.
std::vector<CoverPiece> curve_like_pieces(const std::vector<Pieces>& clusters) {
    std::vector<CoverPiece> pieces;
    for (const Pieces& cluster : clusters)
        for (const CoverPiece& piece : *cluster)
            if (piece.curve_like) pieces.push_back(piece);
    return pieces;
}

// A cut finished into curves.
struct FinishedCut {
    std::size_t cut = 0;
    std::vector<std::vector<std::size_t>> curves;
};

// The coverage is flat near its best, and the cut just below or above the chosen one can give
// the better curves: the three are finished side by side where threads allow, and a neighbour
// taken where its curves describe the cloud shorter by a clear margin. A given cut is finished
// alone.
FinishedCut finish_beside(const JudgedCuts& judged, std::size_t chosen, bool given,
                          const PointCloud& cloud, const CoverOptions& options) {
    std::vector<std::size_t> cuts{chosen};
    for (std::size_t j : {chosen - 1, chosen + 1})  // below the first cut, j wraps past the end
        if (j < judged.coverage.size() && !given) cuts.push_back(j);
    std::vector<std::vector<std::vector<std::size_t>>> curves(cuts.size());
    std::vector<double> lengths(cuts.size());
    run_jobs(cuts.size(), true, [&](std::size_t k) {
        curves[k] = finish_curves(curve_like_pieces(judged.kept[cuts[k]]), cloud, options);
        lengths[k] = description_length(curves[k], cloud, options.description);
    });
    std::size_t pick = 0;
    double shortest = lengths[0] - options.choice.shorter_by * static_cast<double>(cloud.size());
    for (std::size_t k = 1; k < cuts.size(); ++k) {
        if (lengths[k] < shortest) {
            shortest = lengths[k];
            pick = k;
        }
    }
    return {cuts[pick], std::move(curves[pick])};
}

// In a noisy cloud some points line up by chance, and walking on and banding make curves of
// them; they describe their points no better than noise does. Curves that repeat another go too.
// paths, where given, holds each curve's path.
std::vector<std::vector<std::size_t>> cleaned(
    std::vector<std::vector<std::size_t>> found, const PointCloud& cloud,
    const CoverOptions& options, const std::vector<std::vector<std::size_t>>* paths = nullptr) {
    return drop_duplicate_curves(
        drop_noise_curves(std::move(found), cloud, options.noise, options.description, paths),
        cloud, options.duplicates);
}

// Where curves run a few spacings apart (parallel lines, the turns of interleaved helices) or
// points lie at random along them, the finished pieces step from one curve to the next; the same
// pieces followed on as tracks keep to their curves. The tracks' curves, cleaned.
std::vector<std::vector<std::size_t>> tracked_curves(std::vector<CoverPiece> seeds,
                                                     const PointCloud& cloud,
                                                     const CoverOptions& options) {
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
    return cleaned(curve_bands(tracks, cloud, index, options.band), cloud, options, &paths);
}

// Whether one set of curves describes the cloud shorter than another. Where both describe it
// alike (often the same curves in another order), rounding must not decide: a scaled copy of
// the cloud gets the curves the cloud gets.
bool clearly_shorter(const std::vector<std::vector<std::size_t>>& curves,
                     const std::vector<std::vector<std::size_t>>& than, const PointCloud& cloud,
                     const DescriptionOptions& options) {
    const double other = description_length(than, cloud, options);
    return description_length(curves, cloud, options) < other - 1e-9 * std::fabs(other);
}

// The cut of fewer than two triplets: its one cluster, where m allows it.
CoverResult single_cluster(const TripletPoints& triplet_points, const PointCloud& cloud,
                           const CoverOptions& options) {
    CoverResult result;
    result.t = std::numeric_limits<double>::quiet_NaN();
    if (triplet_points.empty()) return result;
    if (options.m <= 1)
        result.curves.push_back(points_of({0}, triplet_points, cloud.size()));
    else
        result.removed_clusters = 1;
    return result;
}

// The cover rule; where at is a number (not NaN), the cut at that height finished as the rule
// finishes the cut it chooses, the cuts of the grid below it tried first as the rule tries them
// (so that the trees are grown alike and the chosen cut's curves come out the same).
CoverResult cover_cut_of(const TripletPoints& triplet_points, const int* merge,
                         const double* height, const PointCloud& cloud, const CoverOptions& options,
                         double at) {
    if (triplet_points.size() < 2) return single_cluster(triplet_points, cloud, options);
    const bool given = !std::isnan(at);
    CoverResult result;
    std::optional<stage_clock::StageTimer> timer;
    timer.emplace("cover: cuts judged");
    const MergeEdges edges = merge_edges(triplet_points.size(), merge, height);
    result.candidates = candidate_cuts(edges, options.choice);
    if (given && !edges.merge_all()) result.candidates = cuts_up_to(result.candidates, at);

    const JudgedCuts judged = judge_cuts(edges, result.candidates, triplet_points, cloud, options);
    result.coverage = judged.coverage;
    const std::size_t chosen =
        given ? result.coverage.size() - 1 : highest_near_best(result.coverage, options.choice);

    report_step(share_of_cuts, "finishing the pieces");
    timer.reset();
    timer.emplace("cover: three cuts finished");
    FinishedCut finished = finish_beside(judged, chosen, given, cloud, options);
    result.t = result.candidates[finished.cut];
    result.removed_clusters = judged.small[finished.cut];
    timer.reset();
    timer.emplace("cover: noise and repeated curves");
    result.curves = cleaned(std::move(finished.curves), cloud, options);
    result.finished = result.curves;
    if (!options.tracks) return result;

    report_step(share_before_tracks, "following the pieces as tracks");
    timer.reset();
    timer.emplace("cover: tracks");
    std::vector<std::vector<std::size_t>> tracked =
        tracked_curves(curve_like_pieces(judged.kept[finished.cut]), cloud, options);
    if (clearly_shorter(tracked, result.curves, cloud, options.description)) {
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

// The front ends' pipeline: one run up to the triplet dendrogram, kept, and cuts of it by
// rule, so that another cut needs neither the triplets' distances nor the clustering again.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "cloud/point.h"
#include "curves/cover_cut.h"
#include "curves/finder_options.h"
#include "curves/sparse_curves.h"
#include "pipeline/parameters.h"

// cover: the cover rule; jump: the jump in the merge heights; given: params.t; cover_at: the
// cut at params.t finished as the cover rule finishes the cut it chooses (cover_cut_at).
enum class CutRule { cover, jump, given, cover_at };

// The name a report gives a rule: "cover", "jump", "given" or "cover_at".
const char* cut_rule_name(CutRule rule);

struct TripletDendrogram {
    TripletPoints triplets;      // cloud positions of each triplet's three points
    std::vector<int> merge;      // R's hclust layout, 2(N - 1) ints, column by column
    std::vector<double> height;  // N - 1, ascending
};

// Everything before the cut: validation, dNN scaling, smoothing, triplets and clustering,
// as the specified driver does them; the cut's values are validated too.
// On success params holds the absolute lengths and dnn used; on failure it is unchanged.
TripletDendrogram build_triplet_dendrogram(const PointCloud& cloud, QuorvelParameters& params);

// The curves of a cut of dendrogram, with lists of cloud positions. params gives t, m and the
// gap splitting (is_dmax, dmax, dmax_dnn; dnn is computed when a relative dmax needs it and
// params.dnn is 0); on return it also holds t_used, tauto_used, tauto, the absolute dmax and
// removed_clusters. For the rules jump and given the result is the specified driver's for the
// same values, except that the jump rule takes merge heights below 1e-6 (rounding) for 0; for
// cover a given dmax replaces the rule's own gap threshold. cover, when not null, receives the
// cover rule's candidates and coverage. finder holds the knobs of the cover rule's steps; its m,
// gap and tracks are those params asks for.
std::vector<std::vector<std::size_t>> cut_curves(const PointCloud& cloud,
                                                 const TripletDendrogram& dendrogram, CutRule rule,
                                                 QuorvelParameters& params,
                                                 CoverResult* cover = nullptr,
                                                 const CoverOptions& finder = CoverOptions());

// The parameters of a front end's run without options: those of quorvel() in R and of the
// tool. The cut's rule is the cover rule.
QuorvelParameters front_end_parameters();

// How a front end's run treats a cloud sampled much more densely than its curves are wide
// (cloud/thinning.h): the user's choice.
struct Thinning {
    // under the cover rule: thinned where its curves come out thick, as find_curves says
    bool automatic = true;
    double radius = 0.0;     // otherwise: 0 keeps every point
    bool radius_dnn = true;  // radius in dNN of the whole cloud, else absolute
};

// How the default cut finds curves sampled more sparsely along than they lie apart (a
// particle's hits, one per detector layer; the few samples of a pen stroke). Where under
// judged_share of the points of the cover rule's curves (before any thinning) lie on curves
// that still look like one curve, a second dendrogram is built of triplets that reach along
// such curves (k neighbours, pairs ranked by chance, bend at most a, no smoothing to speak
// of: it would pull together points of different curves that lie closer than their own
// spacing; the triplet distance's scale s_dnn, larger than the cover rule's, as the centres of
// such triplets lie far apart along their curves), and its persistent short curves are taken
// where at least significant_share of the cloud lies on them beyond chance and they spread at
// most spread_per_spacing of their spacing along (a tenth): tight lines of points, not chance
// paths through a strip or along a curve sampled densely. Not on a grid (pixels, voxels),
// where points line up exactly in every direction of the grid, nor in a cloud whose order is
// the order of sampling (isOrdered), whose triplets follow that order.
struct SparseChoice {
    bool enabled = true;
    std::size_t k = 160;
    double a = 0.3;
    double r_dnn = 0.01;
    double s_dnn = 2.0;
    double judged_share = 0.5;
    double significant_share = 0.3;
    double spread_per_spacing = 0.1;
    SparseOptions finder;
};

// How automatic thinning decides. Curves at least thick_from thick (curve_thickness: their
// jitter across against their spacing along) are strips at the scale the cover rule judges
// pieces on. Of the benchmark's scenes, those whose thinned cut describes them shorter have
// curves at most 1.25 thick; a jittered line sampled at 0.6 of its jitter or more densely
// measures 1.4 or more, a line drawn in pixels three wide 2.2. The cloud is then thinned to
// radii_dnn times its dNN in turn, and a thinned run taken where it describes the whole cloud
// shorter by thinner_by nats a point.
struct ThinningChoice {
    double thick_from = 1.5;
    std::vector<double> radii_dnn{2.0, 4.0, 8.0};
    double thinner_by = 0.05;
    ThicknessOptions thickness;
};

// The knobs of the default's steps, for a benchmark to vary: the cover rule's (m, gap and
// tracks come from the parameters of each cut), the automatic thinning's, the choice of the
// short sparse curves and the test that leaves out pieces of blobs and surfaces. The front ends
// use the defaults.
struct FinderOptions {
    CoverOptions cover;
    ThinningChoice thinning;
    SparseChoice sparse;
    BlobOptions blobs;  // the cover rule's curves that spread every way, left out at the end
};

// A run of the front ends: the dendrogram of the cloud it was built on, with its triplets
// naming positions in the whole cloud, and the curves of its cut.
struct CurveRun {
    TripletDendrogram dendrogram;
    double thin_radius = 0.0;                      // absolute; 0 where the run kept every point
    std::size_t kept = 0;                          // points the run was built on
    std::size_t distinct = 0;                      // places of the whole cloud
    std::vector<std::vector<std::size_t>> curves;  // over the whole cloud
    QuorvelParameters used;                        // as build_triplet_dendrogram and cut_curves
    CoverResult cover;                             // of the cover rule's cut
    // the curves are the short persistent curves of SparseChoice (dendrogram stays the cover
    // rule's, which a cut of the run cuts again)
    bool sparse = false;
};

// find_curves, cut_run and thick_curves work on the distinct points of the cloud
// (cloud/distinct_points.h): exact duplicates are merged for the work, every row takes the
// curves of its point, and a run's triplets name each point by its first row. A cloud of
// several rows all at one place is refused (std::invalid_argument) where a length in dNN needs
// its spacing, and find_curves refuses duplicates that only the coordinates' precision made
// (coordinate_precision_error).

// Builds and cuts. With automatic thinning and the cover rule, where the curves of the whole
// cloud's cut (m = 5, no gap given, whatever params asks) are thick (ThinningChoice: thickness
// at least 1.5), the cloud is also thinned to radii of 2, 4 and 8 times its dNN and built and
// cut again; a thinned run is taken where its curves, each point given those of the kept point
// that stands for it, hold at least as many points and describe the whole cloud shorter by
// 0.05 nats a point (description_length, a curve whose points all lie on curves before it
// priced too), the shortest of them. The choice does not depend on the cut asked for, so a
// run can be cut again by cut_run as a new run would cut it. The progress reports are those
// of one build and one cut.
// Under the cover rule's own cut (m = 5, no gap given) the sparse choice is made first, and
// a run whose short curves are taken is not thinned. The cover rule's curves that are pieces
// of a blob (BlobOptions) are left out last, here and in cut_run.
CurveRun find_curves(const PointCloud& cloud, const QuorvelParameters& params, CutRule rule,
                     const Thinning& thinning, const FinderOptions& options = FinderOptions());

// The curves of a cut of a run's dendrogram (triplets over the whole cloud) built on the
// cloud thinned to thin_radius (0: the whole cloud), as cut_curves gives them, over the whole
// cloud.
// Under the cover rule's own cut of an unthinned run, the short curves are taken where a new
// run takes them, and sparse, when not null, says whether they were.
std::vector<std::vector<std::size_t>> cut_run(const PointCloud& cloud,
                                              const TripletDendrogram& dendrogram,
                                              double thin_radius, CutRule rule,
                                              QuorvelParameters& params,
                                              CoverResult* cover = nullptr, bool* sparse = nullptr,
                                              const FinderOptions& options = FinderOptions());

// The short persistent curves of the cloud (SparseChoice) where the default cut takes them
// over cover_curves, the cover rule's (judged with finder's knobs); nothing otherwise.
std::optional<std::vector<std::vector<std::size_t>>> sparse_instead(
    const PointCloud& cloud, const std::vector<std::vector<std::size_t>>& cover_curves,
    const SparseChoice& choice, const CoverOptions& finder = CoverOptions());

// Whether find_curves with automatic thinning and the cover rule would try thinned copies of
// a cloud whose whole dendrogram this is: whether the curves of its cut are thick.
bool thick_curves(const PointCloud& cloud, const TripletDendrogram& dendrogram,
                  const FinderOptions& options = FinderOptions());

// Refuses (std::invalid_argument) a dendrogram whose tables do not fit together, name
// positions outside a cloud of cloud_size points or whose heights are not finite, >= 0 and
// ascending.
void check_dendrogram(const TripletDendrogram& dendrogram, std::size_t cloud_size);

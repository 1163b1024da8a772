// The front end's routines: one run that keeps what re-cutting needs (the triplets' points
// and their dendrogram), and the re-cut of such a run by another rule, m or gap splitting.
#include <R_ext/Rdynload.h>

#include <Rcpp.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/matrix_cloud.h"
#include "cloud/point.h"
#include "hclust/memory/memory_limit.h"
#include "pipeline/curve_run.h"
#include "pipeline/parameters.h"
#include "pipeline/stages.h"
#include "postprocess/labelling.h"

namespace {

CutRule rule_from_name(const std::string& name) {
    if (name == "cover") return CutRule::cover;
    if (name == "jump") return CutRule::jump;
    if (name == "given") return CutRule::given;
    if (name == "cover_at") return CutRule::cover_at;
    throw std::invalid_argument(
        "[quorvel] the cut rule must be \"cover\", \"jump\", \"given\" or \"cover_at\"");
}

Linkage linkage_of(const std::string& name) {
    // Has no value until linkage_from_name reports success, so it must not be read before that
    // check.
    Linkage linkage;
    if (!linkage_from_name(name, &linkage))
        throw std::invalid_argument(
            "[quorvel] linkage must be \"single\", \"complete\" or \"average\"");
    return linkage;
}

// Negative values become 0 instead of wrapping to a huge count: -1 cast directly would be the
// largest std::size_t. R's missing integer is the smallest int, so it becomes 0 too.
std::size_t count_from_int(int value) { return value < 0 ? 0 : static_cast<std::size_t>(value); }

void set_cut(QuorvelParameters& p, CutRule rule, double t, double dmax, bool dmax_dnn, bool is_dmax,
             int m) {
    const bool at_t = rule == CutRule::given || rule == CutRule::cover_at;
    p.t = at_t ? t : 0.0;
    p.tauto = !at_t;
    p.dmax = dmax;
    p.dmax_dnn = dmax_dnn;
    p.is_dmax = is_dmax;
    p.m = count_from_int(m);
}

Rcpp::List cut_report(const QuorvelParameters& given, const QuorvelParameters& used, CutRule rule,
                      bool sparse) {
    using Rcpp::Named;
    Rcpp::List out =
        Rcpp::List::create(Named("t") = given.t, Named("tauto") = given.tauto,
                           Named("rule") = cut_rule_name(rule), Named("t_real") = used.t_used,
                           Named("dmax") = given.dmax, Named("dmax_dnn") = given.dmax_dnn,
                           Named("is_dmax") = given.is_dmax, Named("dmax_real") = used.dmax,
                           Named("dnn_real") = used.dnn, Named("m") = static_cast<int>(used.m),
                           Named("removed_clusters") = static_cast<double>(used.removed_clusters));
    out.push_back(sparse, "sparse");
    return out;
}

// Twenty-six fields: more than Rcpp's List::create takes.
Rcpp::List run_report(const QuorvelParameters& given, const CurveRun& run, CutRule rule) {
    const QuorvelParameters& used = run.used;
    Rcpp::List out(26);
    Rcpp::CharacterVector names(26);
    int i = 0;
    auto add = [&](const char* name, SEXP value) {
        out[i] = value;
        names[i++] = name;
    };
    add("r", Rcpp::wrap(given.r));
    add("r_dnn", Rcpp::wrap(given.r_dnn));
    add("r_real", Rcpp::wrap(used.r));
    add("k", Rcpp::wrap(static_cast<int>(used.k)));
    add("n", Rcpp::wrap(static_cast<int>(used.n)));
    add("a", Rcpp::wrap(used.a));
    add("rungs", Rcpp::wrap(!used.skip_rungs));
    add("s", Rcpp::wrap(given.s));
    add("s_dnn", Rcpp::wrap(given.s_dnn));
    add("s_real", Rcpp::wrap(used.s));
    add("t", Rcpp::wrap(given.t));
    add("tauto", Rcpp::wrap(given.tauto));
    add("rule", Rcpp::wrap(std::string(cut_rule_name(rule))));
    add("t_real", Rcpp::wrap(used.t_used));
    add("dmax", Rcpp::wrap(given.dmax));
    add("dmax_dnn", Rcpp::wrap(given.dmax_dnn));
    add("is_dmax", Rcpp::wrap(given.is_dmax));
    add("dmax_real", Rcpp::wrap(used.dmax));
    add("dnn_real", Rcpp::wrap(used.dnn));
    add("linkage", Rcpp::wrap(std::string(linkage_name(used.linkage))));
    add("m", Rcpp::wrap(static_cast<int>(used.m)));
    add("removed_clusters", Rcpp::wrap(static_cast<double>(used.removed_clusters)));
    add("thin_real", Rcpp::wrap(run.thin_radius));
    add("kept", Rcpp::wrap(static_cast<double>(run.kept)));
    add("sparse", Rcpp::wrap(run.sparse));
    add("distinct", Rcpp::wrap(static_cast<double>(run.distinct)));
    out.attr("names") = names;
    return out;
}

// Changes the cloud: the curves are first written to its points as labels, and labels_of then
// reads them back from there. The order of the two calls therefore matters.
Rcpp::List curve_labels(PointCloud& cloud, std::vector<std::vector<std::size_t>>& curves) {
    add_clusters(cloud, curves, false);
    return labels_of(cloud);
}

Rcpp::List cover_report(CutRule rule, const CoverResult& cover) {
    if (rule != CutRule::cover && rule != CutRule::cover_at) return Rcpp::List::create();
    Rcpp::IntegerVector coverage(cover.coverage.size());
    for (std::size_t j = 0; j < cover.coverage.size(); ++j)
        coverage[j] = static_cast<int>(cover.coverage[j]);
    return Rcpp::List::create(
        Rcpp::Named("t") = Rcpp::NumericVector(cover.candidates.begin(), cover.candidates.end()),
        Rcpp::Named("coverage") = coverage, Rcpp::Named("tracks") = cover.tracks);
}

// Triplets as an N x 3 matrix and the merge table as an (N - 1) x 2 matrix, 1-based as R has them.
Rcpp::IntegerMatrix triplet_matrix(const TripletPoints& triplets) {
    const int n = static_cast<int>(triplets.size());
    Rcpp::IntegerMatrix out(n, 3);
    // Adds 1 because R counts from one: the triplet (0, 4, 7) becomes the row 1, 5, 8.
    // dendrogram_from subtracts it again.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) out(i, c) = static_cast<int>(triplets[i][c]) + 1;
    return out;
}

// The vector holds the first column in full and then the second, which is also how R stores a
// matrix, so a plain copy is enough. Six entries give three rows, with entries 0 to 2 in the first
// column. The values are not shifted, unlike those of the triplets.
Rcpp::IntegerMatrix merge_matrix(const std::vector<int>& merge) {
    const int rows = static_cast<int>(merge.size() / 2);
    Rcpp::IntegerMatrix out(rows, 2);
    std::copy(merge.begin(), merge.end(), out.begin());
    return out;
}

// Reverses triplet_matrix and merge_matrix on tables that come back from R, where they may have
// been altered, so the entries are checked while being copied.
TripletDendrogram dendrogram_from(const Rcpp::IntegerMatrix& triplets,
                                  const Rcpp::IntegerMatrix& merge,
                                  const Rcpp::NumericVector& height) {
    TripletDendrogram d;
    const int n = triplets.nrow();
    // An empty table may have any number of columns, since a run can end without triplets.
    if (n > 0 && triplets.ncol() != 3)
        throw std::invalid_argument("[quorvel] the triplet table needs three columns");
    d.triplets.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int p = triplets(i, c);
            // Checked before subtracting 1, because 0 would otherwise wrap to a huge index. The
            // upper limit depends on the size of the cloud, which is not known here; read_kept_run
            // passes that size to check_dendrogram.
            if (p == NA_INTEGER || p < 1)
                throw std::invalid_argument("[quorvel] a triplet names a point outside the cloud");
            d.triplets[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] =
                static_cast<std::size_t>(p - 1);
        }
    }
    // Copied column after column, the layout merge_matrix started from, so a table survives the
    // trip through R unchanged.
    d.merge.assign(merge.begin(), merge.end());
    for (int entry : d.merge)
        if (entry == NA_INTEGER)
            throw std::invalid_argument("[quorvel] the dendrogram's merge table is not valid");
    d.height.assign(height.begin(), height.end());
    return d;
}

// The cloud and the dendrogram a run kept, checked against each other.
struct KeptRun {
    PointCloud cloud;
    TripletDendrogram dendrogram;
};

KeptRun read_kept_run(SEXP MSEXP, SEXP tripletsSEXP, SEXP mergeSEXP, SEXP heightSEXP,
                      SEXP orderedSEXP) {
    KeptRun run{
        cloud_from_matrix(Rcpp::as<Rcpp::NumericMatrix>(MSEXP), Rcpp::as<bool>(orderedSEXP)),
        dendrogram_from(Rcpp::as<Rcpp::IntegerMatrix>(tripletsSEXP),
                        Rcpp::as<Rcpp::IntegerMatrix>(mergeSEXP),
                        Rcpp::as<Rcpp::NumericVector>(heightSEXP))};
    check_dendrogram(run.dendrogram, run.cloud.size());
    for (const Point& p : run.cloud)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            throw std::invalid_argument("[quorvel] the points of a kept run must be finite");
    return run;
}

// R would show a bare std::bad_alloc as only "std::bad_alloc".
template <class Body>
SEXP naming_memory_of(SEXP MSEXP, Body body) {
    try {
        return body();
    } catch (const allocation_failure&) {
        // This handler comes before the one for std::bad_alloc so that a failure which already
        // carries its own message keeps it.
        throw;
    } catch (const std::bad_alloc&) {
        // Names the number of points, taken from the R matrix itself because the C++ copy may be
        // what failed to allocate.
        throw allocation_failure("[quorvel] out of memory while finding the curves of " +
                                 std::to_string(Rf_nrows(MSEXP)) +
                                 " points (their copy, labels or result list)");
    }
}

}  // namespace

// Takes 19 arguments, a number that has to agree with the routine's declaration and table entry in
// init.cpp. It reads R's values into parameters, runs the search and returns the labels together
// with the triplets, merge table and heights that a later re-cut needs.
RcppExport SEXP _quorvel_curves_run(SEXP MSEXP, SEXP rSEXP, SEXP r_dnnSEXP, SEXP kSEXP, SEXP nSEXP,
                                    SEXP aSEXP, SEXP sSEXP, SEXP s_dnnSEXP, SEXP ruleSEXP,
                                    SEXP tSEXP, SEXP dmaxSEXP, SEXP dmax_dnnSEXP, SEXP is_dmaxSEXP,
                                    SEXP linkageSEXP, SEXP mSEXP, SEXP orderedSEXP, SEXP rungsSEXP,
                                    SEXP thin_autoSEXP, SEXP thinSEXP) {
    // Together with END_RCPP this catches C++ exceptions and raises them as R errors once the
    // stack has unwound, so the cloud and vectors below are released first.
    BEGIN_RCPP
    return naming_memory_of(MSEXP, [&]() -> SEXP {
        // Read before the matrix, so an unknown rule is refused without copying the cloud.
        const CutRule rule = rule_from_name(Rcpp::as<std::string>(ruleSEXP));
        PointCloud cloud =
            cloud_from_matrix(Rcpp::as<Rcpp::NumericMatrix>(MSEXP), Rcpp::as<bool>(orderedSEXP));
        QuorvelParameters params;
        params.r = Rcpp::as<double>(rSEXP);
        params.r_dnn = Rcpp::as<bool>(r_dnnSEXP);
        params.k = count_from_int(Rcpp::as<int>(kSEXP));
        params.n = count_from_int(Rcpp::as<int>(nSEXP));
        params.a = Rcpp::as<double>(aSEXP);
        params.s = Rcpp::as<double>(sSEXP);
        params.s_dnn = Rcpp::as<bool>(s_dnnSEXP);
        params.linkage = linkage_of(Rcpp::as<std::string>(linkageSEXP));
        set_cut(params, rule, Rcpp::as<double>(tSEXP), Rcpp::as<double>(dmaxSEXP),
                Rcpp::as<bool>(dmax_dnnSEXP), Rcpp::as<bool>(is_dmaxSEXP), Rcpp::as<int>(mSEXP));
        params.verbosity = 0;
        params.skip_rungs = !Rcpp::as<bool>(rungsSEXP);
        Thinning thinning;
        thinning.automatic = Rcpp::as<bool>(thin_autoSEXP);
        thinning.radius = Rcpp::as<double>(thinSEXP);
        // Written as a negated comparison so that NaN is refused as well; a test for radius < 0
        // would let it through. With automatic thinning the radius is not checked.
        if (!thinning.automatic && !(thinning.radius >= 0))
            throw std::invalid_argument("[quorvel] the thinning radius must be >= 0");

        // The values settled on during the run are read from run.used, while params serves as the
        // record of what was asked for in run_report.
        CurveRun run = find_curves(cloud, params, rule, thinning);
        const TripletDendrogram& dendrogram = run.dendrogram;
        // C++ leaves the order of evaluating these arguments open. That is harmless as long as
        // curve_labels, which changes the cloud, is the one argument that uses the cloud or
        // run.curves.
        return Rcpp::List::create(Rcpp::Named("labels") = curve_labels(cloud, run.curves),
                                  Rcpp::Named("params") = run_report(params, run, rule),
                                  Rcpp::Named("cdist") = Rcpp::NumericVector(
                                      dendrogram.height.begin(), dendrogram.height.end()),
                                  Rcpp::Named("triplets") = triplet_matrix(dendrogram.triplets),
                                  Rcpp::Named("merge") = merge_matrix(dendrogram.merge),
                                  Rcpp::Named("cover") = cover_report(rule, run.cover));
    });
    END_RCPP
}

RcppExport SEXP _quorvel_curves_recut(SEXP MSEXP, SEXP tripletsSEXP, SEXP mergeSEXP,
                                      SEXP heightSEXP, SEXP ruleSEXP, SEXP tSEXP, SEXP dmaxSEXP,
                                      SEXP dmax_dnnSEXP, SEXP is_dmaxSEXP, SEXP mSEXP, SEXP dnnSEXP,
                                      SEXP orderedSEXP, SEXP thin_realSEXP) {
    BEGIN_RCPP
    return naming_memory_of(MSEXP, [&]() -> SEXP {
        const CutRule rule = rule_from_name(Rcpp::as<std::string>(ruleSEXP));
        KeptRun kept = read_kept_run(MSEXP, tripletsSEXP, mergeSEXP, heightSEXP, orderedSEXP);
        PointCloud& cloud = kept.cloud;
        const TripletDendrogram& dendrogram = kept.dendrogram;

        QuorvelParameters params;
        set_cut(params, rule, Rcpp::as<double>(tSEXP), Rcpp::as<double>(dmaxSEXP),
                Rcpp::as<bool>(dmax_dnnSEXP), Rcpp::as<bool>(is_dmaxSEXP), Rcpp::as<int>(mSEXP));
        params.dnn = Rcpp::as<double>(dnnSEXP);
        const double thin_real = Rcpp::as<double>(thin_realSEXP);
        // 0: not computed
        if (!std::isfinite(params.dnn) || params.dnn < 0 || !std::isfinite(thin_real) ||
            thin_real < 0)
            throw std::invalid_argument(
                "[quorvel] dNN and the thinning radius must be finite and >= 0");
        const QuorvelParameters given = params;
        CoverResult cover;
        bool sparse = false;
        std::vector<std::vector<std::size_t>> curves =
            cut_run(cloud, dendrogram, thin_real, rule, params, &cover, &sparse);

        return Rcpp::List::create(Rcpp::Named("labels") = curve_labels(cloud, curves),
                                  Rcpp::Named("params") = cut_report(given, params, rule, sparse),
                                  Rcpp::Named("cover") = cover_report(rule, cover));
    });
    END_RCPP
}

// Whether a run of the cover rule would try thinned copies of the cloud whose whole
// dendrogram is given: for re-cutting by the cover rule a run cut by another.
RcppExport SEXP _quorvel_curves_thick(SEXP MSEXP, SEXP tripletsSEXP, SEXP mergeSEXP,
                                      SEXP heightSEXP, SEXP orderedSEXP) {
    BEGIN_RCPP
    return naming_memory_of(MSEXP, [&]() -> SEXP {
        // The kept run goes through the same checks as for a re-cut. It is const because this
        // routine answers a question and assigns no labels.
        const KeptRun kept = read_kept_run(MSEXP, tripletsSEXP, mergeSEXP, heightSEXP, orderedSEXP);
        return Rcpp::wrap(thick_curves(kept.cloud, kept.dendrogram));
    });
    END_RCPP
}

// dNN of the points of M (three columns): the spacing the tiles of a large cloud are sized by.
RcppExport SEXP _quorvel_cloud_dnn(SEXP MSEXP) {
    BEGIN_RCPP
    const PointCloud cloud = cloud_from_matrix(Rcpp::NumericMatrix(MSEXP), false);
    return Rcpp::wrap(compute_dnn(cloud));
    END_RCPP
}

#include "binding/quorvel_rcpp.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "binding/matrix_cloud.h"
#include "cloud/point.h"
#include "hclust/memory/memory_limit.h"
#include "pipeline/parameters.h"
#include "pipeline/quorvel.h"
#include "postprocess/labelling.h"

namespace {

// Any name other than "single" and "complete" means average linkage, as the report then says.
Linkage linkage_of(const std::string& name) {
    Linkage linkage = AVERAGE;
    linkage_from_name(name, &linkage);
    return linkage;
}

// A negative count would wrap to a huge unsigned value and make the run quadratic or cubic;
// as 0 it meets the validation's own refusal ("must be >= 1") in its usual order.
std::size_t count_from_int(int value) { return value < 0 ? 0 : static_cast<std::size_t>(value); }

Rcpp::List report(const QuorvelParameters& given, const QuorvelParameters& used) {
    using Rcpp::Named;
    return Rcpp::List::create(
        Named("r") = given.r, Named("r_dnn") = given.r_dnn, Named("r_real") = used.r,
        Named("k") = static_cast<int>(used.k), Named("n") = static_cast<int>(used.n),
        Named("a") = used.a, Named("s") = given.s, Named("s_dnn") = given.s_dnn,
        Named("s_real") = used.s, Named("t") = given.t, Named("tauto") = given.tauto,
        Named("t_real") = used.t_used, Named("dmax") = given.dmax,
        Named("dmax_dnn") = given.dmax_dnn, Named("is_dmax") = given.is_dmax,
        Named("dmax_real") = used.dmax, Named("dnn_real") = used.dnn,
        Named("linkage") = linkage_name(used.linkage), Named("m") = static_cast<int>(used.m));
}

}  // namespace

Rcpp::List quorvel_rcpp(Rcpp::NumericMatrix M, double r, bool r_dnn, int k, int n, double a,
                        double s, bool s_dnn, double t, bool tauto, double dmax, bool dmax_dnn,
                        bool is_dmax, std::string linkage, int m, bool ordered) try {
    PointCloud cloud = cloud_from_matrix(M, ordered);

    QuorvelParameters params;
    params.r = r;
    params.r_dnn = r_dnn;
    params.k = count_from_int(k);
    params.n = count_from_int(n);
    params.a = a;
    params.s = s;
    params.s_dnn = s_dnn;
    params.t = t;
    params.tauto = tauto;
    params.dmax = dmax;
    params.dmax_dnn = dmax_dnn;
    params.is_dmax = is_dmax;
    params.linkage = linkage_of(linkage);
    params.m = count_from_int(m);
    // Debug files are never written on the R path.
    params.verbosity = 0;
    const QuorvelParameters given = params;

    std::vector<double> cdist;
    std::vector<std::vector<std::size_t>> clusters = quorvel(cloud, params, &cdist);
    add_clusters(cloud, clusters, false);

    return Rcpp::List::create(
        Rcpp::Named("labels") = labels_of(cloud), Rcpp::Named("params") = report(given, params),
        Rcpp::Named("cdist") = Rcpp::NumericVector(cdist.begin(), cdist.end()));
} catch (const allocation_failure&) {
    throw;
} catch (const std::bad_alloc&) {
    // R would show only "std::bad_alloc"
    throw allocation_failure("[quorvel] out of memory while finding the curves of " +
                             std::to_string(M.nrow()) +
                             " points (their copy, labels or result list)");
}

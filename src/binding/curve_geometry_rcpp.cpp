// What R asks of a result after the run: the path along each curve (for curves()) and the
// curves that new points lie on (for predict()).
#include <Rcpp.h>

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "binding/matrix_cloud.h"
#include "pipeline/curve_lookup.h"
#include "pipeline/curve_paths.h"

namespace {

// R's list of curves (row numbers from 1) as ascending cloud positions.
std::vector<std::vector<std::size_t>> curves_from(const Rcpp::List& curves, std::size_t size) {
    std::vector<std::vector<std::size_t>> out;
    out.reserve(static_cast<std::size_t>(curves.size()));
    for (R_xlen_t c = 0; c < curves.size(); ++c) {
        const Rcpp::IntegerVector rows(curves[c]);
        std::vector<std::size_t> points;
        points.reserve(static_cast<std::size_t>(rows.size()));
        for (int r : rows) {
            if (r == NA_INTEGER || r < 1 || static_cast<std::size_t>(r) > size)
                throw std::invalid_argument("[quorvel] a curve names a row outside the cloud");
            if (!points.empty() && static_cast<std::size_t>(r - 1) <= points.back())
                throw std::invalid_argument("[quorvel] a curve's rows must be ascending");
            points.push_back(static_cast<std::size_t>(r - 1));
        }
        out.push_back(std::move(points));
    }
    return out;
}

}  // namespace

RcppExport SEXP _quorvel_curve_paths(SEXP MSEXP, SEXP curvesSEXP, SEXP orderedSEXP) {
    BEGIN_RCPP
    const bool ordered = Rcpp::as<bool>(orderedSEXP);
    const PointCloud cloud = cloud_from_matrix(Rcpp::as<Rcpp::NumericMatrix>(MSEXP), ordered);
    const auto curves = curves_from(Rcpp::as<Rcpp::List>(curvesSEXP), cloud.size());
    Rcpp::List out(curves.size());
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const CurvePath way = curve_path(curves[c], cloud, ordered);
        Rcpp::IntegerVector rows(way.path.size());
        for (std::size_t k = 0; k < way.path.size(); ++k)
            rows[static_cast<R_xlen_t>(k)] = static_cast<int>(way.path[k]) + 1;
        out[static_cast<R_xlen_t>(c)] = Rcpp::List::create(
            Rcpp::Named("path") = rows,
            Rcpp::Named("arc") = Rcpp::NumericVector(way.arc.begin(), way.arc.end()),
            Rcpp::Named("length") = way.length, Rcpp::Named("gap") = way.largest_gap,
            Rcpp::Named("spacing") = way.spacing);
    }
    return out;
    END_RCPP
}

RcppExport SEXP _quorvel_curves_near(SEXP MSEXP, SEXP curvesSEXP, SEXP NSEXP, SEXP orderedSEXP) {
    BEGIN_RCPP
    const bool ordered = Rcpp::as<bool>(orderedSEXP);
    const PointCloud cloud = cloud_from_matrix(Rcpp::as<Rcpp::NumericMatrix>(MSEXP), ordered);
    const PointCloud fresh = cloud_from_matrix(Rcpp::as<Rcpp::NumericMatrix>(NSEXP), false);
    const auto curves = curves_from(Rcpp::as<Rcpp::List>(curvesSEXP), cloud.size());
    const std::vector<std::vector<std::size_t>> near = curves_near(curves, cloud, fresh, ordered);
    Rcpp::List out(near.size());
    for (std::size_t i = 0; i < near.size(); ++i) {
        Rcpp::IntegerVector ids(near[i].size());
        for (std::size_t k = 0; k < near[i].size(); ++k)
            ids[static_cast<R_xlen_t>(k)] = static_cast<int>(near[i][k]) + 1;
        out[static_cast<R_xlen_t>(i)] = ids;
    }
    return out;
    END_RCPP
}

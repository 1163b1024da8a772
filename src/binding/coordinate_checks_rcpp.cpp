// The coordinate checks for R, asked before the run: the scale warning to show then, the
// precision sentence for a run refused for coinciding points.
#include <Rcpp.h>

#include "binding/matrix_cloud.h"
#include "cloud/coordinate_checks.h"

RcppExport SEXP _quorvel_coordinate_checks(SEXP MSEXP) {
    BEGIN_RCPP
    const PointCloud cloud = cloud_from_matrix(Rcpp::as<Rcpp::NumericMatrix>(MSEXP), false);
    return Rcpp::List::create(Rcpp::Named("scale") = axis_scale_warning(cloud),
                              Rcpp::Named("precision") = coordinate_precision_error(cloud));
    END_RCPP
}

// The library's face towards R: the call wrapper of the one native routine and the load hook
// that registers it. Exceptions become R error conditions in END_RCPP.
#include <R_ext/Rdynload.h>

#include <Rcpp.h>

#include "binding/quorvel_rcpp.h"

namespace {

// Rcpp converts a missing logical to TRUE and a missing string to "NA" (average linkage);
// both are refused here rather than guessed at.
bool is_missing_scalar(SEXP x) {
    if (Rf_length(x) != 1) return false;
    switch (TYPEOF(x)) {
    case LGLSXP: return LOGICAL(x)[0] == NA_LOGICAL;
    case INTSXP: return INTEGER(x)[0] == NA_INTEGER;
    case REALSXP: return ISNAN(REAL(x)[0]);
    case STRSXP: return STRING_ELT(x, 0) == NA_STRING;
    default: return false;
    }
}

void refuse_missing_flag(SEXP x, const char* name) {
    if (is_missing_scalar(x))
        throw std::invalid_argument(std::string("[quorvel] ") + name +
                                    " must be TRUE or FALSE, not NA");
}

}  // namespace

RcppExport SEXP _quorvel_quorvel_rcpp(SEXP MSEXP, SEXP rSEXP, SEXP r_dnnSEXP, SEXP kSEXP,
                                      SEXP nSEXP, SEXP aSEXP, SEXP sSEXP, SEXP s_dnnSEXP,
                                      SEXP tSEXP, SEXP tautoSEXP, SEXP dmaxSEXP, SEXP dmax_dnnSEXP,
                                      SEXP is_dmaxSEXP, SEXP linkageSEXP, SEXP mSEXP,
                                      SEXP orderedSEXP) {
    BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    // The parameters convert when read. Reading them into values one by one, last argument
    // first, fixes which bad argument is reported, whatever order a compiler gives call
    // arguments.
    refuse_missing_flag(orderedSEXP, "ordered");
    Rcpp::traits::input_parameter<bool>::type ordered(orderedSEXP);
    const bool ordered_value = ordered;
    Rcpp::traits::input_parameter<int>::type m(mSEXP);
    const int m_value = m;
    if (is_missing_scalar(linkageSEXP))
        throw std::invalid_argument(
            "[quorvel] linkage must be \"single\", \"complete\" or \"average\", not NA");
    Rcpp::traits::input_parameter<std::string>::type linkage(linkageSEXP);
    const std::string linkage_value = linkage;
    refuse_missing_flag(is_dmaxSEXP, "is_dmax");
    Rcpp::traits::input_parameter<bool>::type is_dmax(is_dmaxSEXP);
    const bool is_dmax_value = is_dmax;
    refuse_missing_flag(dmax_dnnSEXP, "dmax_dnn");
    Rcpp::traits::input_parameter<bool>::type dmax_dnn(dmax_dnnSEXP);
    const bool dmax_dnn_value = dmax_dnn;
    Rcpp::traits::input_parameter<double>::type dmax(dmaxSEXP);
    const double dmax_value = dmax;
    refuse_missing_flag(tautoSEXP, "tauto");
    Rcpp::traits::input_parameter<bool>::type tauto(tautoSEXP);
    const bool tauto_value = tauto;
    Rcpp::traits::input_parameter<double>::type t(tSEXP);
    const double t_value = t;
    refuse_missing_flag(s_dnnSEXP, "s_dnn");
    Rcpp::traits::input_parameter<bool>::type s_dnn(s_dnnSEXP);
    const bool s_dnn_value = s_dnn;
    Rcpp::traits::input_parameter<double>::type s(sSEXP);
    const double s_value = s;
    Rcpp::traits::input_parameter<double>::type a(aSEXP);
    const double a_value = a;
    Rcpp::traits::input_parameter<int>::type n(nSEXP);
    const int n_value = n;
    Rcpp::traits::input_parameter<int>::type k(kSEXP);
    const int k_value = k;
    refuse_missing_flag(r_dnnSEXP, "r_dnn");
    Rcpp::traits::input_parameter<bool>::type r_dnn(r_dnnSEXP);
    const bool r_dnn_value = r_dnn;
    Rcpp::traits::input_parameter<double>::type r(rSEXP);
    const double r_value = r;
    Rcpp::traits::input_parameter<Rcpp::NumericMatrix>::type M(MSEXP);
    const Rcpp::NumericMatrix M_value = M;
    rcpp_result_gen =
        Rcpp::wrap(quorvel_rcpp(M_value, r_value, r_dnn_value, k_value, n_value, a_value, s_value,
                                s_dnn_value, t_value, tauto_value, dmax_value, dmax_dnn_value,
                                is_dmax_value, linkage_value, m_value, ordered_value));
    return rcpp_result_gen;
    END_RCPP
}

// The front end's routines, beside the one above: binding/curves_rcpp.cpp,
// binding/coordinate_checks_rcpp.cpp, binding/curve_geometry_rcpp.cpp, binding/progress_rcpp.cpp,
// binding/threads_rcpp.cpp, binding/simd_kernel.cpp and binding/workload_rcpp.cpp.
RcppExport SEXP _quorvel_curves_run(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                    SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
RcppExport SEXP _quorvel_curves_recut(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                      SEXP, SEXP, SEXP);
RcppExport SEXP _quorvel_curves_thick(SEXP, SEXP, SEXP, SEXP, SEXP);
RcppExport SEXP _quorvel_coordinate_checks(SEXP);
RcppExport SEXP _quorvel_cloud_dnn(SEXP);
RcppExport SEXP _quorvel_set_progress(SEXP fn);
RcppExport SEXP _quorvel_stage_times(SEXP on);
RcppExport SEXP _quorvel_omp_threads(SEXP n);
RcppExport SEXP _quorvel_thread_limits();
RcppExport SEXP _quorvel_simd_kernel();
RcppExport SEXP _quorvel_workload_warning(SEXP, SEXP, SEXP);
RcppExport SEXP _quorvel_curve_paths(SEXP, SEXP, SEXP);
RcppExport SEXP _quorvel_curves_near(SEXP, SEXP, SEXP, SEXP);

static const R_CallMethodDef CallEntries[] = {
    {"_quorvel_quorvel_rcpp", (DL_FUNC)&_quorvel_quorvel_rcpp, 16},
    {"_quorvel_curves_run", (DL_FUNC)&_quorvel_curves_run, 19},
    {"_quorvel_curves_recut", (DL_FUNC)&_quorvel_curves_recut, 13},
    {"_quorvel_curves_thick", (DL_FUNC)&_quorvel_curves_thick, 5},
    {"_quorvel_coordinate_checks", (DL_FUNC)&_quorvel_coordinate_checks, 1},
    {"_quorvel_cloud_dnn", (DL_FUNC)&_quorvel_cloud_dnn, 1},
    {"_quorvel_set_progress", (DL_FUNC)&_quorvel_set_progress, 1},
    {"_quorvel_stage_times", (DL_FUNC)&_quorvel_stage_times, 1},
    {"_quorvel_omp_threads", (DL_FUNC)&_quorvel_omp_threads, 1},
    {"_quorvel_thread_limits", (DL_FUNC)&_quorvel_thread_limits, 0},
    {"_quorvel_simd_kernel", (DL_FUNC)&_quorvel_simd_kernel, 0},
    {"_quorvel_workload_warning", (DL_FUNC)&_quorvel_workload_warning, 3},
    {"_quorvel_curve_paths", (DL_FUNC)&_quorvel_curve_paths, 3},
    {"_quorvel_curves_near", (DL_FUNC)&_quorvel_curves_near, 4},
    {NULL, NULL, 0}};

// R finds the routine only through this table, never by searching the library's symbols.
RcppExport void R_init_quorvel(DllInfo* dll) {
    R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}

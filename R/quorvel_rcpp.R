# The native routine as an R function, in the shape Rcpp's attribute compiler writes.
# Internal: quorvel() checks the arguments and builds the result object.
quorvel_rcpp <- function(M, r, r_dnn, k, n, a, s, s_dnn, t, tauto, dmax, dmax_dnn, is_dmax,
                         linkage, m, ordered) {
    .Call(`_quorvel_quorvel_rcpp`, M, r, r_dnn, k, n, a, s, s_dnn, t, tauto, dmax, dmax_dnn,
          is_dmax, linkage, m, ordered)
}

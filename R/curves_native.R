# The front end's native routines as R functions: one run that keeps the triplet dendrogram,
# a cut of a kept dendrogram, and whether the cover rule would thin the cloud of a kept
# dendrogram. Internal: quorvel() and update() check the arguments.
curves_run <- function(M, r, r_dnn, k, n, a, s, s_dnn, rule, t, dmax, dmax_dnn, is_dmax,
                       linkage, m, ordered, rungs, thin_auto, thin) {
    .Call(`_quorvel_curves_run`, M, r, r_dnn, k, n, a, s, s_dnn, rule, t, dmax, dmax_dnn,
          is_dmax, linkage, m, ordered, rungs, thin_auto, thin)
}

curves_recut <- function(M, triplets, merge, height, rule, t, dmax, dmax_dnn, is_dmax, m, dnn,
                         ordered, thin_real) {
    .Call(`_quorvel_curves_recut`, M, triplets, merge, height, rule, t, dmax, dmax_dnn, is_dmax,
          m, dnn, ordered, thin_real)
}

curves_thick <- function(M, triplets, merge, height, ordered) {
    .Call(`_quorvel_curves_thick`, M, triplets, merge, height, ordered)
}

cloud_dnn <- function(M) .Call(`_quorvel_cloud_dnn`, M)

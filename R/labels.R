# One curve per point, as cutree() and dbscan()$cluster give it, beside the list of all the
# curves of every point.

# 0 for noise; for a point on several curves the smallest of their numbers, so that the
# vector never depends on anything but the labels.
cluster_vector <- function(labels) {
    vapply(labels, function(ids) if (length(ids)) ids[[1]] else 0L, integer(1), USE.NAMES = FALSE)
}

# Column names for the coordinates: the user's, with x, y, z where a name is missing.
coordinate_names <- function(x) {
    given <- colnames(x)
    default <- c("x", "y", "z")[seq_len(ncol(x))]
    if (is.null(given)) return(default)
    ifelse(is.na(given) | given == "", default, given)
}

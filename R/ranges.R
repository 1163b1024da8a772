# The rules on values that the native routine enforces too, checked first so that the message
# names the argument and its value.

check_ranges <- function(points, r, k, n, a, s, t, dmax, call) {
    if (nrow(points) == 0L) argument_error("`x` has no points", call)
    if (r <= 0) argument_error(sprintf("`r` must be > 0, not %s", format(r)), call)
    if (n > k)
        argument_error(sprintf("`n` cannot be larger than `k` (n = %s, k = %s)", format(n), format(k)),
                       call)
    if (a <= 0 || a >= 1)
        argument_error(sprintf("`a` must lie between 0 and 1 (both excluded), not %s", format(a)), call)
    if (s <= 0) argument_error(sprintf("`s` must be > 0, not %s", format(s)), call)
    if (is.numeric(t) && t < 0) argument_error(sprintf("`t` must be >= 0, not %s", format(t)), call)
    if (is.numeric(dmax) && dmax < 0)
        argument_error(sprintf("`dmax` must be >= 0, not %s", format(dmax)), call)
}

# Requests far beyond what a cloud needs run for minutes and give many spurious curves; the
# warning comes before the work, while the user can still interrupt.
warn_workload <- function(points, k, n) {
    text <- .Call(`_quorvel_workload_warning`, as.double(nrow(points)), as.integer(k),
                  as.integer(n))
    if (nzchar(text))
        warning(structure(class = c("quorvel_workload_warning", "quorvel_warning", "warning",
                                    "condition"),
                          list(message = sub("^\\[quorvel\\] warning: ", "", text), call = NULL)))
}

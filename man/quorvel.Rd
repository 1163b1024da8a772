\name{quorvel}
\alias{quorvel}
\title{Find Curves in a Noisy Point Cloud}
\description{
Finds the curves in a two- or three-dimensional point cloud and tells, for every point, the
curves it lies on: none for noise, several where curves cross or touch.
}
\usage{
quorvel(x, r = 2, r_dnn = TRUE, k = 19, n = 2, a = 0.03, s = 0.3, s_dnn = TRUE,
        t = NULL, dmax = NULL, dmax_dnn = TRUE, m = 5,
        linkage = c("single", "complete", "average"), ordered = FALSE,
        threads = NULL, progress = interactive())
}
\arguments{
  \item{x}{the points: a numeric matrix or data frame with 2 columns (x, y) or 3 columns
    (x, y, z), one row per point. Coordinates must be finite. The columns are used in their
    order (the first is x, whatever its name); their names and the row names are kept for
    \code{as.data.frame} and the plots.}
  \item{r}{radius of the smoothing that moves every point to the mean of its neighbours
    within \code{r}. In units of dNN when \code{r_dnn} is \code{TRUE} (the default), else in
    the units of the coordinates.}
  \item{r_dnn}{\code{TRUE}: \code{r} is a multiple of dNN. \code{FALSE}: \code{r} is an
    absolute length.}
  \item{k}{number of nearest neighbours looked at for every point when triplets are formed.}
  \item{n}{most triplets kept per point (the straightest ones); at most \code{k}.}
  \item{a}{largest bend of a triplet, \eqn{1 - \cos\phi}{1 - cos(phi)} of the angle between
    its two legs; between 0 and 1 (exclusive). Larger values accept more bent triplets.}
  \item{s}{scale of the triplet distance: a sideways offset of \code{s} between two triplets
    weighs as much as an angle of 45 degrees between them. In units of dNN when \code{s_dnn}
    is \code{TRUE} (the default), else absolute.}
  \item{s_dnn}{\code{TRUE}: \code{s} is a multiple of dNN. \code{FALSE}: \code{s} is an
    absolute length.}
  \item{t}{cut distance of the triplet dendrogram. \code{NULL} (the default) lets the
    function choose it at the first clear jump in the upper half of the merge heights. A
    number cuts there: merges below \code{t} join triplets into one curve. \code{t} is a
    triplet distance (see \code{s}), not a length, and is never scaled by dNN.}
  \item{dmax}{\code{NULL} (the default): no gap splitting. A number: every curve is split
    where its points are more than \code{dmax} apart, and pieces smaller than \code{m + 2}
    points are dropped.}
  \item{dmax_dnn}{\code{TRUE}: \code{dmax} is a multiple of dNN. \code{FALSE}: absolute.}
  \item{m}{smallest number of triplets a cluster needs to count as a curve.}
  \item{linkage}{how the hierarchical clustering joins clusters of triplets:
    \code{"single"} (default), \code{"complete"} or \code{"average"}. The name must be given
    in full.}
  \item{ordered}{\code{TRUE} when the rows are in a meaningful order (for instance in time);
    a triplet then only joins a point with an earlier and a later point.}
  \item{threads}{number of OpenMP threads for this call; the session's setting is restored
    afterwards. \code{NULL} (the default) uses the session's setting: all cores unless
    \env{OMP_NUM_THREADS} or \env{OMP_THREAD_LIMIT} say otherwise. The result does not depend
    on it.}
  \item{progress}{report the stages of the call (smoothing, triplets, clustering, mapping)
    through the \pkg{progressr} package when it is installed. The default shows a progress bar
    in interactive sessions and nothing in batch use; see Details.}
}
\details{
Lengths can be given in units of dNN, the typical spacing of the cloud: the first quartile
of the distances from every point to its nearest neighbour. With the defaults, \code{r = 2}
and \code{s = 0.3} adapt to the density of any cloud. Set \code{r_dnn = FALSE} (and likewise
\code{s_dnn}, \code{dmax_dnn}) to give a length in the units of the coordinates. dNN needs at
least two distinct points.

The method smooths the cloud, forms "triplets" (a point and two neighbours nearly in line
with it), clusters the triplets hierarchically with a distance that rewards parallel,
collinear triplets, cuts the dendrogram, drops clusters of fewer than \code{m} triplets and
turns each remaining cluster into the points its triplets touch.

On noisy clouds the automatic cut may find no jump in the merge heights and merge all
triplets into one curve; \code{print} then says so. Look at the heights with
\code{plot(result, which = "heights")} and pass an explicit \code{t} below the heights that
join different curves.

Every error of \code{quorvel()} is a condition of class \code{"quorvel_error"} that carries
the call. Refusals of an argument (of the wrong kind, missing, non-finite, out of range as
\code{r <= 0} or \code{n > k}, an unknown linkage name) have the class
\code{"quorvel_argument_error"} beneath it and a message that names the argument, for
instance "\code{`n` cannot be larger than `k` (n = 20, k = 19)}". Refusals found by the native
code are signalled the same way, in the words of this function's arguments; the native
condition is kept as the element \code{parent} of the error. Catch them all with
\code{tryCatch(..., quorvel_error = function(e) ...)}.

Progress is signalled with \pkg{progressr}, which leaves its display to the user:
\code{progressr::handlers(global = TRUE)} or \code{progressr::with_progress()} around the
call choose it. In an interactive session where neither is set up, the call shows
\pkg{progressr}'s default bar itself. Nothing is printed to standard output.

Noise is coded once per form of the result: \code{integer(0)} in \code{labels}, 0 in
\code{cluster} and in the \code{curve} column of \code{as.data.frame()} (which also has the
logical column \code{noise}); the command-line tool writes -1. See \code{\link{quorvel_many}}
for many clouds at once.
}
\value{
An object of class \code{"quorvel"}, a list with
  \item{labels}{for every point (row of \code{x}), an integer vector of the curves it lies
    on, ascending; \code{integer(0)} for noise.}
  \item{cluster}{one curve per point, as \code{\link[stats]{cutree}} gives it: 0 for noise,
    else the curve; for a point on several curves (where curves cross or touch) the smallest
    of their numbers. \code{labels} has all of them.}
  \item{curves}{for every curve, the row numbers of its points.}
  \item{n_curves}{the number of curves.}
  \item{noise}{row numbers of the points on no curve.}
  \item{overlaps}{row numbers of the points on several curves.}
  \item{params}{the parameters given and used, as returned by the native routine:
    \code{r}, \code{r_dnn}, \code{r_real} (absolute radius used), \code{k}, \code{n},
    \code{a}, \code{s}, \code{s_dnn}, \code{s_real}, \code{t}, \code{tauto}, \code{t_real}
    (cut distance used; \code{NaN} without triplets), \code{dmax}, \code{dmax_dnn},
    \code{is_dmax}, \code{dmax_real}, \code{dnn_real} (dNN, 0 when not needed),
    \code{linkage}, \code{m}.}
  \item{cdist}{the merge heights of the triplet dendrogram, ascending.}
  \item{points}{the coordinates as a numeric matrix, with the column names of \code{x}
    (\code{x}, \code{y}, \code{z} where it has none) and its row names.}
  \item{no_jump}{\code{TRUE} when the automatic cut found no jump and kept one cluster.}
  \item{call}{the call.}
See \code{\link{print.quorvel}} and \code{\link{plot.quorvel}} for what to do with it.
}
\seealso{\code{\link{print.quorvel}}, \code{\link{plot.quorvel}}, \code{\link{quorvel_many}},
  the vignette \code{vignette("finding-curves", package = "quorvel")}}
\examples{
# Two crossing lines in a sparse background of noise
u <- seq(0, 10, by = 0.1)
wobble <- 0.01 * sin(seq_along(u) * 2.3)
x <- rbind(cbind(u, u + wobble), cbind(u + 0.05, 10 - u - 0.05 - wobble),
           cbind(c(5, 5, 1, 9), c(1, 9, 5, 5)))
res <- quorvel(x)
res
table(lengths(res$labels))   # 0: noise, 1: one curve, 2: at the crossing
table(res$cluster)           # 0: noise, else one curve per point

# Errors carry the call and the class "quorvel_error"
tryCatch(quorvel(x, n = 30), quorvel_error = conditionMessage)

# The sample cloud shipped with the package
file <- system.file("extdata", "crossing-lines.csv", package = "quorvel")
cloud <- read.csv(file)
res <- quorvel(cloud)
summary(res)

# An explicit cut distance instead of the automatic one
plot(res, which = "heights")
quorvel(cloud, t = 3)
}
\keyword{cluster}
\keyword{spatial}

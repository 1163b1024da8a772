\name{quorvel}
\alias{quorvel}
\title{Find Curves in a Noisy Point Cloud}
\description{
Finds the curves in a two- or three-dimensional point cloud and tells, for every point, the
curves it lies on: none for noise, several where curves cross or touch.
}
\usage{
quorvel(x, r = 2, r_dnn = TRUE, k = 13, n = 2, a = 0.03, s = 0.3, s_dnn = TRUE,
        t = "cover", dmax = NULL, dmax_dnn = TRUE, m = 5,
        linkage = c("single", "complete", "average"), ordered = FALSE,
        rungs = FALSE, thin = "auto", threads = NULL, progress = interactive(),
        coords = NULL)
}
\arguments{
  \item{x}{the points, one row per point: a numeric matrix or data frame, or an \pkg{sf}
    object of POINT geometries (its coordinates are taken). Where the columns have names,
    those named x and y, and z if there is one, in any case (\code{X}, \code{Y}, \code{Z}
    as LiDAR tables name them), are the coordinates, wherever they stand; other columns are
    left alone. Otherwise \code{x} must have 2 columns (x, y) or 3 (x, y, z), used in their
    order, and a column that holds exactly 1, 2, ..., n (the row numbers that
    \code{write.csv} and pandas write) is refused. Coordinates must be finite. The column
    names and row names are kept for \code{as.data.frame} and the plots. A data frame's
    columns must be plain vectors (a matrix column is refused). An axis that spans less than
    a millionth of another is lost in the distances: a warning of class
    \code{"quorvel_scale_warning"} says so. Coordinates so large against the cloud's extent
    that their doubles cannot tell nearby points apart (a cloud 10 wide at 1e15) are refused
    in those words; subtract an offset first.}
  \item{r}{radius of the smoothing that moves every point to the mean of its neighbours
    within \code{r}. In units of dNN when \code{r_dnn} is \code{TRUE} (the default), else in
    the units of the coordinates.}
  \item{r_dnn}{\code{TRUE}: \code{r} is a multiple of dNN. \code{FALSE}: \code{r} is an
    absolute length.}
  \item{k}{number of nearest neighbours looked at for every point when triplets are formed.
    The default, 13, found the most curves on the quality benchmark (\code{make quality});
    more neighbours let triplets reach across curves that run close together.}
  \item{n}{most triplets kept per point (the straightest ones); at most \code{k}.}
  \item{a}{largest bend of a triplet, \eqn{1 - \cos\phi}{1 - cos(phi)} of the angle between
    its two legs; between 0 and 1 (exclusive). Larger values accept more bent triplets.}
  \item{s}{scale of the triplet distance: a sideways offset of \code{s} between two triplets
    weighs as much as an angle of 45 degrees between them. In units of dNN when \code{s_dnn}
    is \code{TRUE} (the default), else absolute.}
  \item{s_dnn}{\code{TRUE}: \code{s} is a multiple of dNN. \code{FALSE}: \code{s} is an
    absolute length.}
  \item{t}{the cut of the triplet dendrogram: a rule that chooses it, or a distance.
    \code{"cover"} (the default; \code{NULL} and \code{cover()} mean the same) chooses the
    cut at which pieces that look like single curves cover the most points, and finishes
    its pieces into curves (see Details). \code{"jump"} cuts at the first clear jump in the
    upper half of the merge heights. A number cuts there and does nothing more: merges below
    \code{t} join triplets into one curve. \code{cover(h)} cuts at \code{h} and finishes the
    pieces as the cover rule does: \code{cover(<the cut a run printed>)} gives that run's
    curves again (see \code{\link{update.quorvel}}). \code{t} is a triplet distance (see
    \code{s}), not a length, and is never scaled by dNN.}
  \item{dmax}{\code{NULL} (the default): under the cover rule every curve is split where
    its points are more than 12 times its own median spacing apart; under the other cuts,
    no gap splitting. A number: every curve is split where its points are more than
    \code{dmax} apart, and pieces smaller than \code{m + 2} points are dropped.}
  \item{dmax_dnn}{\code{TRUE}: \code{dmax} is a multiple of dNN. \code{FALSE}: absolute.}
  \item{m}{smallest number of triplets a cluster needs to count as a curve.}
  \item{linkage}{how the hierarchical clustering joins clusters of triplets:
    \code{"single"} (default), \code{"complete"} or \code{"average"}. The name must be given
    in full.}
  \item{ordered}{\code{TRUE} when the rows are in a meaningful order (for instance in time);
    a triplet then only joins a point with an earlier and a later point.}
  \item{rungs}{\code{FALSE} (the default): a triplet that runs across the line on which the
    nearest neighbours of each of its three points lie (a rung between curves a few spacings
    apart, such as neighbouring turns of interleaved helices) is passed over for the next
    straightest one (see Details). \code{TRUE}: every point keeps its \code{n} straightest
    triplets, whichever way they run.}
  \item{thin}{\code{"auto"} (the default): under the cover rule, a cloud whose curves come
    out sampled much more densely than they are wide is thinned before the triplets (see
    Details). A number: the radius, in units of dNN, within which the points after a kept one
    are left out, for every rule; 0 keeps every point. A point left out lies on the curves of
    the kept point that stands for it.}
  \item{threads}{number of OpenMP threads for this call; the session's setting is restored
    afterwards. \code{NULL} (the default) uses the session's setting: all cores unless
    \env{OMP_NUM_THREADS} or \env{OMP_THREAD_LIMIT} say otherwise. The result does not depend
    on it. At most four per core (at least 8); where the memory limits leave too little room
    for the threads' stacks (under \code{ulimit -v} each thread also reserves a malloc arena),
    fewer run and a message of class \code{quorvel_threads_message} says so.}
  \item{progress}{report the stages of the call (smoothing, triplets, clustering, and the
    cover rule's steps: each cut tried, the finishing of the pieces, the tracks) through the
    \pkg{progressr} package when it is installed. The default shows a bar that names the
    stage in interactive sessions and nothing in batch use; see Details.}
  \item{coords}{the coordinate columns of \code{x}, when they are not named x, y (z): 2 or 3
    column names or positions, in the order x, y (z), as in \code{coords = c("east",
    "north")} or \code{coords = 2:4}. Columns named here are taken as they are, row numbers
    or not.}
}
\details{
\strong{Lengths.} \code{r}, \code{s} and \code{dmax} are by default multiples of dNN, the
typical spacing of the cloud: the first quartile of the distances from every point to its
nearest neighbour. So the defaults fit a cloud of any density and units, and a scaled copy
of a cloud gets the same curves. Set \code{r_dnn = FALSE} (likewise \code{s_dnn},
\code{dmax_dnn}) to give a length in the units of the coordinates. dNN needs at least two
distinct points.

\strong{The method.} The cloud is smoothed (every point moved to the mean of its neighbours
within \code{r}); every point forms "triplets" with pairs of its \code{k} nearest
neighbours that lie nearly in line with it (a bend of at most \code{a}), keeping its
\code{n} straightest; the triplets are clustered hierarchically (\code{linkage}) with a
distance in which an offset of \code{s} weighs as much as an angle of 45 degrees; the
dendrogram is cut (\code{t}), clusters of fewer than \code{m} triplets are dropped and each
remaining cluster becomes the points its triplets touch.

\strong{The cover rule} (\code{t = "cover"}, the default) needs no tuning. It tries about 23
nested cuts, from the median merge height up by factors of \eqn{\sqrt 2}{sqrt(2)}; at each it
splits every cluster where its points are more than 12 of its own median spacings apart
(\code{dmax} replaces that threshold) and judges each piece: long, without sharp turns and
without a step over to a curve beside it, it looks like a single curve. It takes the highest
cut at which such pieces cover at least 98 \% of the most points any cut covers, or a cut
beside it whose curves describe the cloud more shortly. Then it mends what the cut broke:
pieces are followed on through the free points that continue them, parted where tracks meet
at a vertex, joined end to end where they continue each other, and each curve takes the
points near its path, so a point where curves cross lies on both. Where they describe the
cloud more shortly, the pieces followed on as tracks, one point at a time, are the curves
instead (parallel lines and interleaved helices). Curves that chance made in the noise, and
curves that repeat a larger one, are dropped. \code{print} says at which cut and whether the
tracks were taken; \code{plot(result, which = "cover")} shows the choice. Every step and its
constants are described in the design document \file{doc/curve-finder.md} of the source
repository.

\strong{Choosing arguments.} The defaults were chosen on the benchmark of the README
(\code{make quality}) and are meant to be left alone. What to change when:
\itemize{
  \item points given in a meaningful order (a track in time, a pen stroke): \code{ordered =
    TRUE}; a triplet then joins a point only with an earlier and a later one, and a curve
    that crosses itself stays one.
  \item a gap that should end a curve: \code{dmax} (a multiple of dNN), for every rule.
  \item curves that come out in pieces because they bend more tightly than about 7.6 point
    spacings: \code{t = "jump"} or a number; look at \code{plot(result, which =
    "heights")} to place it below the heights that join different curves.
  \item curves only a few spacings apart whose points' straightest triplets run across from
    one to the other (neighbouring turns of interleaved helices): such "rungs", more than 60
    degrees off the line of each of their three points' nearest neighbours, are passed over
    by default; \code{rungs = TRUE} keeps them.
  \item small curves dropped as noise: a smaller \code{m}; spurious short ones: a larger one.
}

\strong{Dense clouds.} A curve sampled much more densely than it is wide (a GPS track
recorded many times a metre of jitter, a stroke several pixels wide) is a strip at the
scale of its spacing. With \code{thin = "auto"}, under the cover rule, where the curves of the
first cut are thick (their points' offset across at least 1.5 times their spacing along),
the cloud is also thinned with radii of 2, 4 and 8 dNN (a point within the radius of one
kept before it is left out and later takes the curves of that kept point) and the curves
found again among the kept points; a thinned run is taken where it describes the whole
cloud more shortly. \code{print} then says how many points were kept. The jump cut and a
number thin only with a number for \code{thin}.

\strong{The jump cut} may find no jump in the merge heights and merge all triplets into one
curve; \code{print} then says so.

\strong{Cutting again.} The result keeps the triplet dendrogram:
\code{\link[=update.quorvel]{update}} cuts it again with another \code{t}, \code{m} or
\code{dmax} without recomputing it, and \code{\link[=as.hclust.quorvel]{as.hclust}} returns
it as an \code{hclust} object.

\strong{Duplicates.} Points that repeat another exactly (LiDAR returns, pixels, a track that
stood still) are merged for the work: the curves are found among the distinct places, and
every copy lies on the curves of its place (\code{print} then says how many places there
are). All points at one place have no spacing to measure lengths in dNN by, and are refused
unless the lengths are absolute.

\strong{Errors.} Every error of \code{quorvel()} is a condition of class
\code{"quorvel_error"} that carries the call. Refusals of an argument (of the wrong kind,
missing, non-finite, out of range as \code{r <= 0} or \code{n > k}, an unknown linkage
name) have the class \code{"quorvel_argument_error"} beneath it and a message that names
the argument, for instance "\code{`n` cannot be larger than `k` (n = 20, k = 13)}";
refusals found by the native code are signalled the same way, the native condition kept as
the element \code{parent}. Catch them all with \code{tryCatch(..., quorvel_error =
function(e) ...)}.

\strong{Progress} is signalled with \pkg{progressr}, which leaves its display to the user:
\code{progressr::handlers(global = TRUE)} or \code{progressr::with_progress()} around the
call choose it. In an interactive session where neither is set up, the call shows a text
bar itself, with the stage and the cover rule's step ("cover rule: cut 5 of 23"). Nothing
is printed to standard output.

Noise is coded once per form of the result: \code{integer(0)} in \code{labels}, 0 in
\code{cluster} and in the \code{curve} column of \code{as.data.frame()} (which also has the
logical column \code{noise}) and of the command-line tool's CSV. See
\code{\link{quorvel_many}} for many clouds at once, \code{\link{curves}} for what each
curve is and \code{\link{predict.quorvel}} for new points.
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
    \code{a}, \code{rungs}, \code{s}, \code{s_dnn}, \code{s_real}, \code{t} (0 under a rule),
    \code{tauto} (\code{TRUE} under a rule), \code{rule} (\code{"cover"}, \code{"jump"} or
    \code{"given"}), \code{t_real} (cut distance used; \code{NaN} when there was nothing to
    choose from, \code{Inf} when no merge height was usable), \code{dmax},
    \code{dmax_dnn}, \code{is_dmax}, \code{dmax_real}, \code{dnn_real} (dNN, 0 when not
    needed), \code{linkage}, \code{m}, \code{removed_clusters} (clusters under \code{m}
    triplets at the cut), \code{thin_real} (the thinning radius used, absolute; 0 where every
    point was kept), \code{kept} (the points the curves were found among), \code{distinct}
    (the distinct places of the points: fewer than the rows where some repeat others) and
    \code{thin} (the argument). Where the cloud was thinned, the lengths, dNN and the cut are those of
    the kept points.}
  \item{cdist}{the merge heights of the triplet dendrogram, ascending.}
  \item{points}{the coordinates as a numeric matrix, with the column names of \code{x}
    (\code{x}, \code{y}, \code{z} where it has none) and its row names.}
  \item{no_jump}{\code{TRUE} when the jump cut found no jump and kept one cluster.}
  \item{call}{the call.}
  \item{triplets}{an integer matrix with the row numbers of the three points of every
    triplet (kept points only, where the cloud was thinned).}
  \item{merge}{the merge table of the triplet dendrogram, in the layout of
    \code{\link[stats]{hclust}}.}
  \item{ordered}{the argument \code{ordered}, which \code{update} cuts with again.}
  \item{cover}{under the cover rule, a list of the cuts tried (\code{t}) and the number of
    points on curve-like pieces at each, those that line up by chance in noise aside
    (\code{coverage}, of the kept points where the cloud was thinned), and whether the curves
    are the tracks followed from the chosen cut's pieces (\code{tracks}; see Details);
    otherwise an empty list.}
See \code{\link{print.quorvel}} and \code{\link{plot.quorvel}} for what to do with it.
}
\seealso{\code{\link{print.quorvel}}, \code{\link{plot.quorvel}}, \code{\link{curves}},
  \code{\link{predict.quorvel}}, \code{\link{update.quorvel}}, \code{\link{cover}},
  \code{\link{as.hclust.quorvel}}, \code{\link{quorvel-ecosystem}}, \code{\link{quorvel_many}},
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

# What each curve is
curves(res)[c("curve", "points", "length", "shape", "radius")]

# The jump cut, an explicit cut distance, or the default's own cut again, from the same run
plot(res, which = "heights")
update(res, t = "jump")
update(res, t = 3)
update(res, t = cover(res$params$t_real))
}
\keyword{cluster}
\keyword{spatial}

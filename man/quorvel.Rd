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
        rungs = FALSE, thin = "auto", threads = NULL, progress = interactive())
}
\arguments{
  \item{x}{the points: a numeric matrix or data frame with 2 columns (x, y) or 3 columns
    (x, y, z), one row per point. Coordinates must be finite. The columns are used in their
    order (the first is x, whatever its name); their names and the row names are kept for
    \code{as.data.frame} and the plots. A data frame's columns must be plain vectors (a matrix
    column is refused). An axis that spans less than a millionth of another is lost in the
    distances: a warning of class \code{"quorvel_scale_warning"} says so. Coordinates so large
    against the cloud's extent that their doubles cannot tell nearby points apart (a cloud 10
    wide at 1e15) are refused in those words; subtract an offset first.}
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
  \item{t}{cut distance of the triplet dendrogram, or the rule that chooses it.
    \code{"cover"} (the default; \code{NULL} means the same) tries a grid of cuts from the
    median merge height up and keeps the highest at which the pieces that look like single
    curves cover at least 98 \% of the most points any cut covers (see Details).
    \code{"jump"} cuts at the first clear jump in the upper half of the merge heights. A
    number cuts there: merges below \code{t} join triplets into one curve. \code{t} is a
    triplet distance (see \code{s}), not a length, and is never scaled by dNN.}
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

Where curves run a few spacings apart, as the turns of interleaved helices do, the straightest
triplets of a point are often rungs between them: a point and its partners on the curves on
either side, in line across all three. With \code{rungs = FALSE} a triplet is passed over when
its direction is more than 60 degrees off the line of each of its three points; that line is
the principal axis of the point and its three nearest neighbours, where the axis carries at
least 85 \% of their spread (a point without such a line does not count against a triplet).

The cover rule looks at about 23 nested cuts of the one dendrogram, at the median merge
height times \eqn{2^{j/2}}{2^(j/2)}. At each cut, every cluster of at least \code{m}
triplets becomes its points; their Euclidean minimum spanning tree is split at edges longer
than 12 times its median edge (or \code{dmax}). Without \code{dmax}, a gap bridged by points
alone in it (a run of edges each longer than 3 times the tree's 90th percentile edge, through
points that have no other edges) is split too when the run is longer than 12 median edges end
to end, so a noise point in a curve's gap does not join its two sides. Each piece of at least \code{m + 2}
points counts as curve-like when the longest path of its tree carries at least 80 \% of the
tree's length, turns by at most 60 degrees over chords of 8 median edges and never steps
over to a curve beside it (an edge of at least 2.5 median edges between two stretches of the
path, 6 median edges each, that run the same way within 45 degrees and lie at least 2.5
median edges apart across it beyond what the turn between them explains; where stretches of
15 median edges fit and run the same way, they must lie so apart too: the cut can take
parallel curves a few spacings apart for one piece that runs along one, steps over and runs
on along the other); a piece that is not is judged again without the leaves of its tree whose edge is longer than 5 median edges,
where they are at most 5 \% of its points (noise that hangs off a dense curve), and taken
without them when it then is. With
\code{ordered = TRUE} the path of a piece is the order of its points instead, so that a curve
that crosses itself stays one: points farther than 3 median edges from both of their order
neighbours are left out as strays, and the piece is curve-like when the others are at least
80 \% of it, the tree's length is at least 80 \% of their path's and that path turns by at
most 60 degrees over chords of 8 median edges. The points of the curve-like pieces make a
cut's coverage, except for pieces whose points describe more than 5 nats a point longer as a
curve than as noise, the rest of the cloud taken for noise (see the description length
below): points of dense noise that line up by chance, whose pieces grow with the cut. The
curve-like pieces at the chosen cut are then finished; the others become noise. Points a piece holds off its path (a stretch of a
crossing curve it took as a branch) are judged as pieces of their own. Every piece is then
followed on past its ends, one point at a time, through the points no piece holds that lie
ahead near its continuation (its direction and turn at the end; at most 5 median edges ahead
and 3 times the path's own scatter off it). Where the path's own steps show points drawn at
random along the curve (its longest tenth at least 2 median edges) and nothing lies that near,
the walk looks as far as 4 of those steps ahead (at most 12 median edges), for a point that
has no point of any piece within 5 median edges: the stretch beyond one of the long gaps such
sampling leaves, too sparse to hold triplets of its own. A piece is then parted where tracks
meet: at the vertex of its path (at least 5 median edges from its ends) near which, within 3 median edges,
four or more other pieces end, not counting pieces that run beside it (within 25 degrees of its
direction), so two tracks that leave a common vertex in nearly opposite directions are not one
curve. Pieces whose ends meet are joined when the second
continues the first's direction (within 40 degrees of the turn their curvature explains), the
stretch between the ends (at most 20 median edges) has a point within 5 median edges of every
step along it, fewer than two other pieces end on that stretch (where tracks leave one vertex)
and the union is still curve-like, where it may turn by more than 60 degrees over chords of 8
median edges if it does so as an arc does (by at most 130 degrees, and by 0.3 to 0.7 of that
over half the chord), each piece is at least 8 median edges long and no other piece runs
through the stretch; the straightest pairs are joined first. Ends on the stretch
that run along it (within 15 degrees) do not count when the two ends lie within 1.5 median
edges of each other's line and bend by at most 15 degrees: they are the breaks of neighbouring
parallel curves. Where another piece
runs through that stretch (it took the points there, as a line does where it touches a sine),
the ends may lie up to 10 median edges off each other's line (5 otherwise) and bend up to 60
degrees (40 otherwise), and the points along the stretch belong to the joined curve too. A
piece at least 30 median edges long whose two ends head towards each other (each within 80
degrees of the chord between them, at most half the piece's length apart) is closed on itself
where another piece runs through the gap, as a tangent line does beside a circle: the gap then
follows the circle through the two ends and the middle of the piece, and its points belong to
the closed curve too. Two pieces that run along the same stretch of a curve (the cut can leave
two clusters of one curve's triplets side by side, whose pieces overlap instead of meeting end
to end) are merged when their bands (below) share at least 10 points and 30 percent of the
smaller band and their points together are still curve-like, most shared first; pieces are then
joined again. Last, every curve takes the points of its band: those as near its smoothed
path as 6 times the median distance of its own points (at least half a median edge, at most
six), so a point where curves cross or touch lies on each of them. The cuts just below and
just above the chosen one are finished the same way, and one of them is taken instead when
its curves describe the cloud shorter by more than 0.2 nats a point. The description counts,
in nats: for a noise point, its place in the cloud's bounding box (no side taken narrower than a
twelfth of the longest, so that a lone jittered line along an axis is a curve as it is along a
diagonal; a cloud whose z spans less than that is measured in two dimensions, as the flat
cloud it is) and that it is noise; for a
point on a curve (the first, if it lies on several), which curve, its place along the curve's
length (that of the Euclidean tree of its points) and its offset from the line through its 6
nearest neighbours on the curve, as a Gaussian whose spread is the curve's own; and
\eqn{2 \times dims \times \log N}{2 * dims * log(N)} for each curve. Last, a curve is dropped
where that shortens the description by more than 0.5 nats a point of it (its points then lie
on the next curve they are on, or are noise; the curve that saves most goes first), or where
its points alone, as noise, would (weighed together with all such curves where they hold
nearly every point): in noise, points that line up by chance make curves that
describe them no better than noise does. In three dimensions a curve's offsets are then also
measured from the longest path of its tree, and the larger description counts: a blob of
noise lies close to the lines through its points' neighbours but far from any path. A curve
that repeats a larger one (at least 90 percent of its points on it, and at least 90 percent of
the larger one's points within 3 of its median edges) is dropped too: a line two pixels wide
gives one curve, not one along each edge.

Where curves run a few spacings apart (parallel lines, the turns of interleaved helices) or
their points lie at random along them, the finished pieces can step from one curve to the
next across a gap. So the chosen cut's pieces are also followed on as tracks: from the middle
of each piece, one point at a time, along the line or the arc fitted to the track's last 25
spacings (an arc whose points drift steadily across its plane, as a turn of a helix does, the
helix's axis told from the last 50 spacings; an arc only where it explains the stretch better
than a line by more than its three extra parameters cost, by the Bayesian information
criterion). The next point is the one ahead of the end for which half its offset from the way
on, squared, in units of the stretch's spread, plus its distance ahead, in spacings, is least,
among those within 4 spreads of the way on (a margin growing with the square of the distance
ahead over the stretch's length) and within 12 spacings and 4 times the track's longest tenth
of steps (points drawn at random along a curve leave gaps of a few such steps; a true gap is
longer). A track stops where four or more pieces end beside it (tracks leaving a vertex) and
where it comes round to its own start; a piece lying mostly on the tracks grown before it (the
largest piece first) starts none. Tracks whose ends meet and whose last 12 spacings each fit one
curve together (no more than 1.5 times as far off as the better of the two alone) are joined,
each takes the points of its band, and chance curves and repeats among them are dropped as
above (in three dimensions measured along the track's own path). The tracks are the curves
where they describe the cloud shorter than the finished pieces.
Every quantity is a ratio, so a scaled copy of a cloud gets the same curves. Curves bent more
tightly than about 7.6 point spacings fail the turn test of a cut's pieces and come out whole
only where their pieces are joined again (above), which a bend concentrated in a few spacings
does not pass; pass a number or \code{"jump"} for those.

A curve sampled much more densely than it is wide (a line whose jitter across it is larger
than the spacing of its points along it, a stroke several pixels wide) is a strip at the scale
of its spacing, and the cover rule finds it in many short pieces. So, under the cover rule and
with \code{thin = "auto"}, where the curves of the first cut are thick (for the curve that
holds the middle point, the median over its points of the root mean square offset of its
points within 10 median edges from their principal line, per direction across, is at least
1.5 times their spacing along that line), the cloud is thinned with radii of 2, 4 and 8 dNN:
going through the points in order, each point that no kept point lies within the radius of is
kept, and every point left out is stood in for by the first kept point within the radius of
it. The curves are found among the kept points, each moved to the mean of the points it
stands for (towards the middle of a strip), and every point lies on the curves of its
stand-in. A thinned run is taken where its curves
describe the whole cloud shorter (below) by 0.05 nats a point, the shortest of them;
\code{print} then says how many points were kept. The choice does not depend on \code{t},
\code{m} or \code{dmax}; the jump cut and a given \code{t} thin only with a given
\code{thin}. The curves of the benchmark's scenes (\code{make quality}), sampled sparser
than they are wide, are not thinned.

The jump cut may find no jump in the merge heights and merge all triplets into one curve;
\code{print} then says so. Look at the heights with \code{plot(result, which = "heights")}
and pass an explicit \code{t} below the heights that join different curves.

The result keeps the triplet dendrogram: \code{\link[=update.quorvel]{update}} cuts it again
with another \code{t}, \code{m} or \code{dmax} without recomputing it, and
\code{\link[=as.hclust.quorvel]{as.hclust}} returns it as an \code{hclust} object.

Every error of \code{quorvel()} is a condition of class \code{"quorvel_error"} that carries
the call. Refusals of an argument (of the wrong kind, missing, non-finite, out of range as
\code{r <= 0} or \code{n > k}, an unknown linkage name) have the class
\code{"quorvel_argument_error"} beneath it and a message that names the argument, for
instance "\code{`n` cannot be larger than `k` (n = 20, k = 13)}". Refusals found by the native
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
    \code{a}, \code{rungs}, \code{s}, \code{s_dnn}, \code{s_real}, \code{t} (0 under a rule),
    \code{tauto} (\code{TRUE} under a rule), \code{rule} (\code{"cover"}, \code{"jump"} or
    \code{"given"}), \code{t_real} (cut distance used; \code{NaN} when there was nothing to
    choose from, \code{Inf} when no merge height was usable), \code{dmax},
    \code{dmax_dnn}, \code{is_dmax}, \code{dmax_real}, \code{dnn_real} (dNN, 0 when not
    needed), \code{linkage}, \code{m}, \code{removed_clusters} (clusters under \code{m}
    triplets at the cut), \code{thin_real} (the thinning radius used, absolute; 0 where every
    point was kept), \code{kept} (the points the curves were found among) and \code{thin}
    (the argument). Where the cloud was thinned, the lengths, dNN and the cut are those of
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
\seealso{\code{\link{print.quorvel}}, \code{\link{plot.quorvel}},
  \code{\link{update.quorvel}}, \code{\link{as.hclust.quorvel}}, \code{\link{quorvel_many}},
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

# The jump cut, or an explicit cut distance, from the same run
plot(res, which = "heights")
update(res, t = "jump")
update(res, t = 3)
}
\keyword{cluster}
\keyword{spatial}

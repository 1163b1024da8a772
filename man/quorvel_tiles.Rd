\name{quorvel_tiles}
\alias{quorvel_tiles}
\alias{print.quorvel_tiles}
\alias{summary.quorvel_tiles}
\alias{plot.quorvel_tiles}
\alias{update.quorvel_tiles}
\alias{as.hclust.quorvel_tiles}
\title{Find Curves in a Large Cloud, Tile by Tile, on Many Workers}
\description{
Cuts a point cloud too large for one \code{\link{quorvel}} call in good time (a city's
LiDAR scan, a full detector run) into overlapping tiles, finds the curves of every tile on
the workers of the session's \pkg{future} plan when \pkg{future.apply} is installed, and
joins the curves that continue across tile borders through the overlap, so that each curve
is one curve.
}
\usage{
quorvel_tiles(x, tile = NULL, overlap = NULL, ..., threads = 1,
              progress = interactive())

\method{print}{quorvel_tiles}(x, ...)
\method{summary}{quorvel_tiles}(object, ...)
\method{plot}{quorvel_tiles}(x, which = c("curves", "projections"), ...)
\method{update}{quorvel_tiles}(object, ..., evaluate = TRUE)
}
\arguments{
  \item{x}{the points, as for \code{\link{quorvel}}: a numeric matrix or data frame of 2 or 3
    coordinate columns.}
  \item{tile}{the side of a tile, in the units of the coordinates: the cloud's box is cut
    into a grid of squares (2-D) or cubes (3-D) of this side. \code{NULL} (the default)
    chooses the side at which a tile would hold about 50,000 points were the points spread
    evenly over their box; a cloud of up to 75,000 points is then one tile.}
  \item{overlap}{how far, in the units of the coordinates, each tile reaches beyond its own
    square or cube into its neighbours'. \code{NULL} (the default) takes 50 times dNN, the
    cloud's typical spacing (see \code{\link{quorvel}}), measured on the fullest tile.}
  \item{...}{further arguments of \code{\link{quorvel}}, by name (for instance
    \code{t = "jump"} or \code{rungs = TRUE}); the same for every tile. Not \code{ordered}:
    a tile's points are not one sequence.}
  \item{threads}{OpenMP threads per tile, as in \code{\link{quorvel_many}}: 1 suits a plan
    with one worker per core, \code{NULL} all of each worker's cores.}
  \item{progress}{count the tiles done through \pkg{progressr} (when it is installed).}
  \item{object}{a \code{"quorvel_tiles"} result.}
  \item{which}{\code{"curves"}: the points coloured by curve (3-D: a perspective view);
    \code{"projections"}: a 3-D cloud's three projections. There are no merge heights to
    show: the tiles' dendrograms are not kept.}
  \item{evaluate}{\code{FALSE} returns the updated call without running it.}
}
\details{
Each tile holds the points of its own square or cube and those within \code{overlap} of
it; \code{quorvel()} runs on each tile with the arguments in \code{...}. Every point takes
the curves that its own tile found for it, where it lies at least \code{overlap} inside what
that tile saw. A tile trusts what it found up to half the overlap beyond its own square or
cube (nearer its edge it cannot follow a curve on, and may join curves that meet there). Two
curves of neighbouring tiles are one curve where, on both sides of the border, at least half
of the curve's own points that the other tile trusts lie on the other curve in that tile.
The curves are numbered in the order of the tiles (and within a tile as its call numbers
them), so a cloud that is one tile gets the labels of one call.

Choosing \code{tile} and \code{overlap}: a tile should hold as many points as one call
handles quickly on one worker, and there should be several tiles for each worker, so that
they finish together. The linkage's time grows faster than the number of points (about as
N^1.5), so many tiles of 20,000 to 100,000 points cost less in all than a few large ones, as
long as the overlap stays a small part of each; a worker's memory grows by about 2 KB a
point of its tile. The overlap must let a
curve that crosses a border be found on both sides of it: at least a few times the longest
gap along a curve, and long enough for a crossing stretch to be told for a curve (some 20 of
its points); the default, 50 dNN, is that for curves sampled a few dNN apart. A longer
overlap costs time (each tile grows by twice the overlap in each dimension) and gains
little; a shorter one lets a curve come out in two where it runs along a border. A curve
that leaves and re-enters a tile, or that the tiles cut differently where curves cross, can
still come out in two. On clouds that one call also handles, at least 99 \% of the points
get the same curves either way (the package's tests); see the README for the figures at
larger sizes.

Without \pkg{future.apply}, or under the default sequential plan, the tiles are done one
after the other in this session. Choose workers with \code{future::plan()}, for instance
\code{future::plan(future::multisession, workers = 8)}; cluster plans work as for
\code{\link{quorvel_many}}. A tile that fails stops the call with a \code{"quorvel_error"}
naming the tile.
}
\value{
An object of class \code{c("quorvel_tiles", "quorvel")} with the per-point parts of a
\code{"quorvel"} result: \code{labels}, \code{cluster}, \code{curves}, \code{n_curves},
\code{noise}, \code{overlaps} and \code{points}, as \code{\link{quorvel}} gives them, so that
\code{as.data.frame()} and \code{plot()} work as for one call; \code{params} (\code{tile},
\code{overlap}, the number of \code{tiles} and the arguments in \code{...}); \code{tiles}, a
data frame with one row per tile (its points, the points it owns, the curves found in it,
the seconds its call took, its dNN, the process id of the worker that ran it and the most
memory, in MB, that worker had held by then; \code{NA} where the system does not tell),
which \code{summary()} returns; and \code{call}.

No dendrogram is kept: \code{update()} runs the call again with the changed arguments
(there is no quick re-cut), \code{as.hclust()} and \code{plot(which = "heights")} are
refused.
}
\seealso{\code{\link{quorvel}}, \code{\link{quorvel_many}}}
\examples{
set.seed(1)
u <- runif(2000, 0, 100)
x <- rbind(cbind(u, 0.5 * u + rnorm(2000, sd = 0.1)),
           cbind(u, 50 - 0.3 * u + rnorm(2000, sd = 0.1)))
res <- quorvel_tiles(x, tile = 50, overlap = 10)
res
summary(res)
}
\keyword{cluster}

\name{curves}
\alias{curves}
\alias{curves.quorvel}
\alias{predict.quorvel}
\title{What Each Curve Is, and the Curves of New Points}
\description{
\code{curves} gives one row per curve found: its points, its length, its largest gap,
whether it closes, and the straight line, arc of a circle or helix that fits it best, with
the fit's parameters. \code{predict} gives new points the curves they lie on, as
\code{predict} of \pkg{dbscan} gives new points their clusters.
}
\usage{
curves(object, ...)
\method{curves}{quorvel}(object, ...)

\method{predict}{quorvel}(object, newdata, ...)
}
\arguments{
  \item{object}{a result of \code{\link{quorvel}}.}
  \item{newdata}{points as \code{quorvel} takes them (a matrix, data frame or \pkg{sf}
    points; columns named x, y, z are found by name), with as many coordinates as the
    result. Missing: the labels of the result's own points.}
  \item{...}{ignored.}
}
\details{
A curve's path is the longest path through the Euclidean minimum spanning tree of its points
(with \code{ordered = TRUE}, its points in their order). \code{length} is the length of that
path averaged over 3 median tree edges on either side along it, so that the jitter of the
points does not add to it, plus the step from its last point back to its first where the
curve is \code{closed}: where the path's ends lie within 3 median edges of each other and
the path is at least 20 median edges long. \code{gap} is the longest edge of the tree.

Three shapes are fitted to the curve's points by least squares: a straight line (through
the centroid along the first principal axis), an arc of a circle (in 3-D in the plane of the
points' first two principal axes) and, in 3-D, a helix (its axis the direction along which
the path's steps vary least, since a helix's tangents all make one angle with its axis; the
circle about that axis; the height along it growing with the phase). \code{shape} is the
one with the smallest Bayesian information criterion (line: 2 parameters in 2-D, 4 in 3-D;
arc: 3, 6; helix: 8), so an arc must bend clearly to win over a line. \code{rms} is the root
mean square distance of the points from that fit.

For tracks of charged particles in a magnetic field along the axis, the helix radius gives
the transverse momentum: \eqn{p_T = 0.3 B R}{pT = 0.3 B R} (GeV/c, with \eqn{B} in tesla and
\eqn{R} in metres); in the plane across the field (a 2-D cloud of the transverse
coordinates) the arc's radius is that \eqn{R}. The pitch along the axis gives the track's
angle to it: \eqn{\tan\lambda = pitch / (2 \pi R)}{tan(lambda) = pitch / (2 pi R)}.

\code{predict} lays each curve's band over the new points: the band the run gave the curve
its points by, the points as near the curve's smoothed path as 6 times the typical distance
of its own points (at least half, at most 6 median edges). A new point in no band is noise;
one in several lies on each of those curves, as at a crossing. Given the result's own
points, it gives back (nearly always exactly) the result's labels.
}
\value{
\code{curves}: a data frame with one row per curve: \code{curve}, \code{points},
\code{shared} (points also on other curves), \code{length}, \code{gap}, \code{closed},
\code{shape} (\code{"straight"}, \code{"arc"} or \code{"helix"}), \code{rms}, and the fit's
parameters, \code{NA} where the shape has none: \code{direction_x}, \code{direction_y}
(\code{direction_z}) of a line (a unit vector); in 3-D \code{axis_x}, \code{axis_y},
\code{axis_z}: the normal of an arc's plane or a helix's axis (unit vectors, the largest
component positive); \code{centre_x}, \code{centre_y} (\code{centre_z}): a line's centroid,
an arc's centre, a point on a helix's axis; \code{radius}; in 3-D \code{pitch}, the rise of
a helix along its axis per turn.

\code{predict}: a list with, for every row of \code{newdata}, the curves it lies on
(\code{integer(0)} for noise), as \code{object$labels} has them.
}
\seealso{\code{\link{quorvel}}, \code{\link{summary.quorvel}} (which shows length, shape and
  closure), \code{\link{quorvel-ecosystem}} (\code{tidy} is \code{curves} as a tibble,
  \code{augment} takes \code{newdata})}
\examples{
file <- system.file("extdata", "helices.csv", package = "quorvel")
res <- quorvel(read.csv(file))
curves(res)[c("curve", "points", "length", "shape", "radius", "pitch")]

cloud <- read.csv(system.file("extdata", "crossing-lines.csv", package = "quorvel"))
res2 <- quorvel(cloud)
curves(res2)[c("curve", "shape", "direction_x", "direction_y", "radius")]
predict(res2, data.frame(x = c(2, 4.67, 1), y = c(2.2, 3.8, 8)))
}
\keyword{cluster}

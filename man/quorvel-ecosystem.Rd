\name{quorvel-ecosystem}
\alias{quorvel-ecosystem}
\alias{fitted.quorvel}
\alias{nobs.quorvel}
\alias{plot3d.quorvel}
\alias{autoplot.quorvel}
\alias{fortify.quorvel}
\alias{tidy.quorvel}
\alias{glance.quorvel}
\alias{augment.quorvel}
\title{A quorvel Result in R's Ecosystem: stats, rgl, ggplot2 and broom}
\description{
The verbs R users know work on a result of \code{\link{quorvel}}, 2-D or 3-D:
\code{fitted} and \code{nobs} (\pkg{stats}); \code{plot3d} for an interactive 3-D view
(\pkg{rgl}); \code{autoplot} and \code{fortify} (\pkg{ggplot2}); \code{tidy}, \code{glance}
and \code{augment} (\pkg{broom}). The packages are suggested, not needed: their methods are
registered when they are loaded.
}
\usage{
\method{fitted}{quorvel}(object, ...)
\method{nobs}{quorvel}(object, ...)

\method{plot3d}{quorvel}(x, size = 3, ...)

\method{autoplot}{quorvel}(object, which = c("curves", "heights", "cover"), ...)
\method{fortify}{quorvel}(model, data, ...)

\method{tidy}{quorvel}(x, ...)
\method{glance}{quorvel}(x, ...)
\method{augment}{quorvel}(x, data = NULL, newdata = NULL, ...)
}
\arguments{
  \item{object, x, model}{a result of \code{\link{quorvel}}.}
  \item{size}{the size of the points in \code{rgl}.}
  \item{which}{as for \code{\link{plot.quorvel}}: the points by curve (3-D results: the x-y
    projection), the merge heights or the cover rule's coverage.}
  \item{data}{for \code{augment}: the points the result was found in, with any other columns
    (default: the result's coordinates); ignored by \code{fortify}.}
  \item{newdata}{for \code{augment}: new points, given their curves by
    \code{\link{predict.quorvel}}.}
  \item{...}{for \code{plot3d}, passed to \code{rgl::plot3d}; otherwise ignored.}
}
\value{
\code{fitted}: the curve of every point, 0 for noise (\code{object$cluster}).
\code{nobs}: the number of points. \code{plot3d}: the ids of the \pkg{rgl} objects drawn,
invisibly; past 12 curves each curve's number stands at one end of it.
\code{autoplot}: a \code{ggplot} object, the colours those of \code{plot}, past 12 curves
numbers at the curves' ends instead of a legend. \code{fortify}: a data frame of the points,
\code{x}, \code{y} (\code{z}), \code{curve} (a factor, \code{NA} for noise), \code{curves}
(all the point's curves, "1;2"), \code{noise} and \code{overlap}. \code{tidy}: one row per
curve, as \code{\link{curves}}. \code{glance}: one row: points, dims, curves, noise,
overlaps, rule, t (the cut used), dnn, tracks, kept (points the curves were found among).
\code{augment}: \code{data} (or \code{newdata}) with \code{.cluster} (a factor, "0" for
noise), \code{.curves} and \code{.noise}. The \pkg{broom} verbs give tibbles.
}
\seealso{\code{\link{quorvel}}, \code{\link{plot.quorvel}}, \code{\link{curves}}}
\examples{
cloud <- read.csv(system.file("extdata", "crossing-lines.csv", package = "quorvel"))
res <- quorvel(cloud)
table(fitted(res))
nobs(res)
if (requireNamespace("ggplot2", quietly = TRUE)) {
    ggplot2::autoplot(res)
    head(ggplot2::fortify(res))
}
if (requireNamespace("broom", quietly = TRUE)) {
    broom::glance(res)
    broom::tidy(res)
    head(broom::augment(res))
}
\donttest{
if (requireNamespace("rgl", quietly = TRUE) && interactive()) {
    helices <- read.csv(system.file("extdata", "helices.csv", package = "quorvel"))
    rgl::plot3d(quorvel(helices))
}
}
}
\keyword{hplot}

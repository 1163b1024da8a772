\name{plot.quorvel}
\alias{plot.quorvel}
\title{Plot the Curves Found by quorvel, the Merge Heights or the Cover Rule's Choice}
\description{
Draws the points coloured by curve, noise in grey and, where they are few, the points on
several curves ringed; or the merge heights of the triplet dendrogram with the cut distance
used; or how the cover rule chose its cut.
}
\usage{
\method{plot}{quorvel}(x, which = c("curves", "heights", "projections", "cover"),
     theta = 30, phi = 20, main = NULL, cex = 1, legend = TRUE, rings = NA, ...)
}
\arguments{
  \item{x}{a result of \code{\link{quorvel}}.}
  \item{which}{\code{"curves"}: the points (a perspective view for 3-D clouds), the axes
    named after the columns of the input;
    \code{"projections"}: for 3-D clouds the three projections x-y, x-z and y-z side by side
    (the same as \code{"curves"} for 2-D clouds); \code{"heights"}: the merge heights in
    ascending order on a log scale, with the cut distance as a dashed red line, named above
    the plot; \code{"cover"}: the share of the points on pieces that look like single curves
    at every cut the cover rule tried (log scale), the dotted line at 98 \% of the best share
    and the cut taken in red (a result of another rule has none to show).}
  \item{theta, phi}{viewing angles of the perspective view, as in \code{\link[graphics]{persp}}.}
  \item{main}{title; by default the number of curves.}
  \item{cex}{size of the points.}
  \item{legend}{draw a legend of the curves. Past 12 curves there is none: each curve's
    number stands at one end of it, in its colour.}
  \item{rings}{\code{NA} (the default): ring the points on several curves where they are
    few (at most 60, or 2 \% of the points), so that many crossings do not hide the curves;
    \code{TRUE} or \code{FALSE}: always or never.}
  \item{...}{further graphical parameters for the plot, for instance \code{log = ""} for
    the heights on a linear scale.}
}
\details{
Up to 8 curves take the colours of the "Dark 3" palette; more take hues a golden angle
apart at five lightnesses in turn, so that curves of neighbouring numbers never look alike
and no colour comes back for hundreds of curves.

On the heights plot, the line above the plot names the rule that chose the cut. The cover rule's cuts
are factors of the median height, which the log scale shows evenly spaced; heights of 0 are
drawn at \eqn{10^{-12}}{1e-12}. The jump cut lies between two heights at the first clear
jump in the upper half of the merges; when there is none it lies on the largest height and
all triplets form one cluster. An explicit \code{t} should lie below the heights at which
separate curves are joined and above the many small heights within curves.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{quorvel}}; \code{\link{quorvel-ecosystem}} for \pkg{rgl} and
  \pkg{ggplot2}}
\examples{
u <- seq(0, 10, by = 0.1)
wobble <- 0.01 * sin(seq_along(u) * 2.3)
x <- rbind(cbind(u, u + wobble), cbind(u + 0.05, 10 - u - 0.05 - wobble),
           cbind(c(5, 5, 1, 9), c(1, 9, 5, 5)))
res <- quorvel(x)
plot(res)
plot(res, which = "heights")
plot(res, which = "cover")   # how the cover rule chose its cut

# A 3-D cloud: two interleaved helices
file <- system.file("extdata", "helices.csv", package = "quorvel")
res3 <- quorvel(read.csv(file))
plot(res3)
plot(res3, which = "projections")
}

\name{plot.quorvel}
\alias{plot.quorvel}
\title{Plot the Curves Found by quorvel, or the Merge Heights}
\description{
Draws the points coloured by curve, noise in grey and the points on several curves ringed;
or the merge heights of the triplet dendrogram with the cut distance used, which helps to
choose an explicit cut distance \code{t}.
}
\usage{
\method{plot}{quorvel}(x, which = c("curves", "heights", "projections"), theta = 30,
     phi = 20, main = NULL, cex = 1, legend = TRUE, ...)
}
\arguments{
  \item{x}{a result of \code{\link{quorvel}}.}
  \item{which}{\code{"curves"}: the points (a perspective view for 3-D clouds);
    \code{"projections"}: for 3-D clouds the three projections x-y, x-z and y-z side by side
    (the same as \code{"curves"} for 2-D clouds); \code{"heights"}: the merge heights in
    ascending order on a log scale, with the cut distance as a dashed red line.}
  \item{theta, phi}{viewing angles of the perspective view, as in \code{\link[graphics]{persp}}.}
  \item{main}{title; by default the number of curves.}
  \item{cex}{size of the points.}
  \item{legend}{draw a legend of the curves.}
  \item{...}{further graphical parameters for the plot, for instance \code{log = ""} for
    the heights on a linear scale.}
}
\details{
On the heights plot, the legend names the rule that chose the cut. The cover rule's cuts
are factors of the median height, which the log scale shows evenly spaced; heights of 0 are
drawn at \eqn{10^{-12}}{1e-12}. The jump cut lies between two heights at the first clear
jump in the upper half of the merges; when there is none it lies on the largest height and
all triplets form one cluster. An explicit \code{t} should lie below the heights at which
separate curves are joined and above the many small heights within curves.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{quorvel}}}
\examples{
u <- seq(0, 10, by = 0.1)
wobble <- 0.01 * sin(seq_along(u) * 2.3)
x <- rbind(cbind(u, u + wobble), cbind(u + 0.05, 10 - u - 0.05 - wobble),
           cbind(c(5, 5, 1, 9), c(1, 9, 5, 5)))
res <- quorvel(x)
plot(res)
plot(res, which = "heights")

# A 3-D cloud: two interleaved helices
file <- system.file("extdata", "helices.csv", package = "quorvel")
res3 <- quorvel(read.csv(file))
plot(res3)
plot(res3, which = "projections")
}

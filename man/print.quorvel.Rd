\name{print.quorvel}
\alias{print.quorvel}
\alias{summary.quorvel}
\alias{print.summary.quorvel}
\alias{as.data.frame.quorvel}
\title{Looking at the Curves Found by quorvel}
\description{
\code{print} shows the curves found, the points per curve, the noise and the points on
several curves, and the parameters used including dNN. \code{summary} adds a table of the
curves and a table of every parameter as given and as used. \code{as.data.frame} gives one
row per point.
}
\usage{
\method{print}{quorvel}(x, ...)
\method{summary}{quorvel}(object, ...)
\method{print}{summary.quorvel}(x, ...)
\method{as.data.frame}{quorvel}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{quorvel}} (or of \code{summary} for
    \code{print.summary.quorvel}).}
  \item{row.names}{row names for the data frame, or \code{NULL}.}
  \item{optional}{ignored.}
  \item{...}{ignored.}
}
\details{
\code{print} fits 80 columns. For up to 12 curves it lists the points of every curve; for
more it gives the smallest, the largest and the median count and how many curves have 1-9,
10-99, 100-999, ... points. Under the cover rule it says how to get the same curves again:
\code{t = cover(<the cut>)}, since a plain number only cuts (see \code{\link{update.quorvel}});
\code{summary} says it too.

When the automatic cut found no jump in the merge heights and merged all triplets into one
cluster, \code{print} and \code{summary} say so and point to an explicit cut distance
\code{t}; when no triplet could be formed they say that too.
}
\value{
\code{print} returns its argument invisibly. \code{summary} returns an object of class
\code{"summary.quorvel"} with the number of points, curves, noise and overlap points, a data
frame \code{curves} (curve, points, shared: points also on other curves, length, shape,
closed: see \code{\link{curves}}), the text \code{reproduce} and a data frame
\code{parameters} (parameter, given, used). \code{as.data.frame} returns the coordinates
under the column names of the input (\code{x}, \code{y}, \code{z} where it had none) and
with its row names, followed by the columns \code{curve} (the point's entry of
\code{cluster}: 0 for noise, else its curve, the smallest number for a point on several
curves), \code{curves} (all its curve numbers joined by ";", \code{""} for noise),
\code{noise} and \code{overlap}. An added column whose name a coordinate column already has
gets a suffix (\code{curve.1}).
}
\seealso{\code{\link{quorvel}}, \code{\link{plot.quorvel}}}
\examples{
u <- seq(0, 10, by = 0.1)
wobble <- 0.01 * sin(seq_along(u) * 2.3)
x <- rbind(cbind(u, u + wobble), cbind(u + 0.05, 10 - u - 0.05 - wobble))
res <- quorvel(x)
print(res)
summary(res)
head(as.data.frame(res))
}

\name{quorvel-package}
\alias{quorvel-package}
\docType{package}
\title{Find Curves in Noisy Point Clouds}
\description{
Finds curves in noisy two- and three-dimensional point clouds by clustering triplets of
nearly collinear neighbouring points. Start with \code{\link{quorvel}}; the sample clouds
"crossing-lines.csv" (2-D) and "helices.csv" (3-D) are in the package's \file{extdata}
folder. \code{\link{quorvel_many}} takes many clouds at once, on the workers of a
\pkg{future} plan. The vignette \code{vignette("finding-curves", package = "quorvel")} walks
through examples.
}
\seealso{\code{\link{quorvel}}, \code{\link{quorvel_many}}, \code{\link{plot.quorvel}},
  \code{\link{print.quorvel}}, \code{\link{curves}}, \code{\link{predict.quorvel}},
  \code{\link{update.quorvel}}, \code{\link{quorvel-ecosystem}}}
\keyword{package}

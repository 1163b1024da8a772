\name{quorvel-package}
\alias{quorvel-package}
\docType{package}
\title{Find Curves in Noisy Point Clouds}
\description{
Finds curves in noisy two- and three-dimensional point clouds by clustering
triplets of nearly collinear neighbouring points.
}
\keyword{package}

\name{quorvel_many}
\alias{quorvel_many}
\title{Find Curves in Many Point Clouds, on Many Workers}
\description{
Runs \code{\link{quorvel}} on every cloud of a list (one per detector event, scan tile,
...), on the workers of the session's \pkg{future} plan when \pkg{future.apply} is
installed: separate R processes on this machine, or on the machines of a cluster. The
labels are those of separate \code{quorvel()} calls, whatever the plan.
}
\usage{
quorvel_many(clouds, ..., errors = c("keep", "stop"), threads = 1,
             progress = interactive())
}
\arguments{
  \item{clouds}{a list of point clouds, each a numeric matrix or data frame as \code{x} of
    \code{\link{quorvel}}.}
  \item{...}{further arguments of \code{\link{quorvel}}, by name (for instance
    \code{t = 2} or \code{linkage = "average"}); the same for every cloud.}
  \item{errors}{what a cloud that fails gives: \code{"keep"} (the default) puts its error in
    its place among the results, with a warning that counts the failures; \code{"stop"}
    signals the first failure's error instead of returning.}
  \item{threads}{OpenMP threads per cloud. The default, 1, suits a plan with one worker per
    core; \code{NULL} uses each worker's own setting (all its cores), which suits a
    sequential plan or workers on machines of their own.}
  \item{progress}{count the clouds done through \pkg{progressr} (when it is installed);
    shown as in \code{\link{quorvel}}.}
}
\details{
Without \pkg{future}, or under the default sequential plan, the clouds are done one
after the other in this session. Choose workers with \code{future::plan()}, for instance
\code{future::plan(future::multisession, workers = 4)}; a cluster plan
(\code{future::cluster}, or \pkg{future.batchtools} for a scheduler) works the same way as
long as the workers have quorvel installed. Each cloud is a future of its own. The workers
get the library this package was loaded from (also one given by \code{library(lib.loc = )})
and the library paths of the calling session, so a package installed in a private library
is found on the same machine. No random numbers are drawn, so no seeds are sent.

A cloud that fails gives a \code{"quorvel_cloud_error"} (also a \code{"quorvel_error"}) whose
message starts with the number (and name) of the cloud, which keeps the class of the cloud's
own error (for instance \code{"quorvel_argument_error"}) and holds the cloud's \code{index}
and \code{name}. A worker process that dies costs only its cloud: the plan's workers are
started again (\code{future::plan()} set anew to the same plan) and the clouds it lost are
tried once more, one at a time; a cloud that ends its worker again fails with the
\code{"FutureError"} as its error. The warning (class \code{"quorvel_many_warning"}) holds
the positions of the failed clouds in \code{failed}.
}
\value{
A list of \code{"quorvel"} results, one per cloud, with the names of \code{clouds}; with
\code{errors = "keep"}, the error of each cloud that failed in its place
(\code{vapply(res, inherits, NA, "error")} finds them).
}
\seealso{\code{\link{quorvel}}, \code{\link[future.apply]{future_lapply}}}
\examples{
u <- seq(0, 10, by = 0.1)
line <- function(a, b) cbind(u, a + b * u + 0.01 * sin(seq_along(u) * 2.3))
clouds <- list(a = rbind(line(0, 1), line(10, -1)), b = rbind(line(0, 0.5), line(8, 0)))
res <- quorvel_many(clouds)
vapply(res, function(r) r$n_curves, integer(1))

\donttest{
# Two worker processes
if (requireNamespace("future.apply", quietly = TRUE)) {
    old <- future::plan(future::multisession, workers = 2)
    res2 <- quorvel_many(clouds)
    future::plan(old)
    identical(lapply(res, `[[`, "labels"), lapply(res2, `[[`, "labels"))
}
}
}
\keyword{cluster}

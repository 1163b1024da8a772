\name{update.quorvel}
\alias{update.quorvel}
\alias{as.hclust.quorvel}
\alias{cover}
\title{Cut a quorvel Run Again, Finish a Cut of One's Own, or Get Its Triplet Dendrogram}
\description{
\code{update} gives the result of \code{\link{quorvel}} for changed arguments. When only the
cut changes (\code{t}, \code{m}, \code{dmax}, \code{dmax_dnn}) it cuts the dendrogram the run
kept, without forming triplets or computing distances again, and gives the labels a fresh
call with those arguments would give. Any other changed argument runs the call again.
\code{as.hclust} returns the triplet dendrogram as an \code{\link[stats]{hclust}} object.
}
\usage{
\method{update}{quorvel}(object, ..., evaluate = TRUE)

\method{as.hclust}{quorvel}(x, ...)

cover(t)
}
\arguments{
  \item{object, x}{a result of \code{\link{quorvel}}.}
  \item{...}{for \code{update}, arguments of \code{\link{quorvel}} to change, by name;
    \code{NULL} removes one (\code{dmax = NULL} turns gap splitting off). Not used by
    \code{as.hclust}.}
  \item{evaluate}{\code{FALSE}: return the changed call instead of a result.}
  \item{t}{for \code{cover}: a cut distance (\eqn{\ge 0}{>= 0}); missing, \code{cover()} is the
    rule \code{"cover"} itself.}
}
\details{
The cover rule (\code{t = "cover"}, the default) does more than cut: it finishes the pieces
of the cut it chooses (walks them on, joins them, gives each its band of points, follows
them as tracks). So \code{update(res, t = 0.4412)}, a plain number, only cuts the dendrogram
at 0.4412 and gives other curves than a run that printed "cut at 0.4412".
\code{t = cover(0.4412)} cuts there and finishes the pieces as the rule does: given the cut
the rule chose (as \code{print} shows it, to four digits) it gives the rule's curves again,
and \code{print} says how. Any other height is a cut of one's own, finished the same way
(the cuts beside it are not weighed against it). \code{quorvel(x, t = cover(h))} does the
same in a fresh call.

A re-cut reads the points of \code{object}; a call run again is evaluated in the caller's
environment, so the objects it names must still exist there. With \code{thin = "auto"} only
the cover rule thins a cloud (see \code{\link{quorvel}}): a thinned run cut by the jump rule
or a given \code{t}, and a run of those whose cloud the cover rule would thin cut by the
cover rule, are run again.

What a re-cut and \code{as.hclust()} read back is checked first (the points finite, the
triplets naming rows of the points, the merge table a tree, the heights finite, >= 0 and
ascending, the run's dNN and thinning radius finite and >= 0): an edited result is refused
with an error of class \code{"quorvel_result_error"}. A result whose \code{call} was removed
can still be re-cut (the new result has no call either), but not run again.

The dendrogram's leaves are the triplets, in the order of the rows of
\code{object$triplets}; \code{\link[stats]{cutree}} cuts it into clusters of triplets. Its
heights are those of \code{object$cdist}. There is no dendrogram with fewer than two
triplets.
}
\value{
\code{update}: an object of class \code{"quorvel"} whose call holds the changed arguments
(with \code{evaluate = FALSE}, that call). \code{as.hclust}: an object of class
\code{"hclust"}.
}
\seealso{\code{\link{quorvel}}}
\examples{
file <- system.file("extdata", "crossing-lines.csv", package = "quorvel")
res <- quorvel(read.csv(file))
res
update(res, t = "jump")     # the jump cut, from the same dendrogram
update(res, m = 10)
res$params$t_real                            # the cut the cover rule chose
update(res, t = cover(res$params$t_real))    # its curves again
update(res, t = res$params$t_real)$n_curves  # a plain number only cuts
hc <- as.hclust(res)
table(stats::cutree(hc, k = 4))
}
\keyword{cluster}

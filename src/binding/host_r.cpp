// The host seam for the R build: informational text goes to R's console, interrupts are
// R's user interrupts, raised as Rcpp's interruption exception so that destructors run.
#include <Rcpp.h>

#include "host.h"

namespace host {

std::ostream& console() { return Rcpp::Rcout; }

void check_interrupt() { Rcpp::checkUserInterrupt(); }

}  // namespace host

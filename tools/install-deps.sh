#!/bin/sh
# Installs from Debian's packages whatever the build, the tests and the benchmarks need
# and this machine lacks (qpdf: R CMD check --as-cran looks at the size of the vignette's
# documents with it). Run as root it calls apt-get; otherwise it prints the command.
set -eu

packages="r-base-dev r-cran-rcpp r-cran-testthat cmake g++ make libgtest-dev libgmock-dev
libbenchmark-dev libnanoflann-dev gnuplot-nox clang libclang-rt-14-dev time clang-format
r-cran-dbscan r-cran-progressr r-cran-future r-cran-future.apply r-cran-knitr r-cran-rmarkdown pandoc
r-cran-sf r-cran-rgl r-cran-ggplot2 r-cran-broom r-cran-generics r-cran-tibble
qpdf"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "quorvel: missing Debian packages:$missing" >&2
    echo "install them with: sudo apt-get update && sudo apt-get install -y --no-install-recommends$missing" >&2
    exit 1
fi

echo "quorvel: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends $missing

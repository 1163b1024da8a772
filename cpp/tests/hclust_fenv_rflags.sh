#!/bin/sh
# Compiles the clustering core and hclust_fenv_check.cpp with exactly the compiler and flags
# R uses for this package's C++17 code, then runs the check: the invalid-operation flag must
# survive R's optimisation settings, not only those of the CMake build. Where clang++ is
# installed the same check runs once more with it, since Clang signals on NaN comparisons
# only under the pragma the core sets for it.
# Usage: hclust_fenv_rflags.sh <source dir> <work dir>
set -eu
src=$1
work=$2
mkdir -p "$work"
sources="$src/cpp/tests/hclust_fenv_check.cpp $src/src/hclust/hclust.cpp $src/src/hclust/dendrogram.cpp $src/cpp/host_std.cpp"

cxx=$(R CMD config CXX17)
flags="$(R CMD config CXX17STD) $(R CMD config CXX17FLAGS) $(R CMD config CXX17PICFLAGS) $(R CMD config CPPFLAGS)"
echo "R's compiler: $cxx $flags"
# shellcheck disable=SC2086
$cxx $flags -I"$src/src" -I"$src/cpp" -o "$work/hclust_fenv_check" $sources
# a build that lost the flag may loop on NaN instead of finishing
timeout 60 "$work/hclust_fenv_check"

if command -v clang++ >/dev/null 2>&1; then
    echo "clang++ -O2"
    # shellcheck disable=SC2086
    clang++ -std=c++17 -O2 -I"$src/src" -I"$src/cpp" -o "$work/hclust_fenv_check_clang" $sources
    timeout 60 "$work/hclust_fenv_check_clang"
fi

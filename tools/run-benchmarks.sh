#!/usr/bin/env bash
# Runs every benchmark program of the standalone build, then the whole-call R benchmarks.
set -euo pipefail
build=${1:-build}
for b in "$build"/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_counters_tabular=true
done
if [ -f tools/bench-hclust.R ] && [ -x "$build/bench_hclust" ]; then
    echo "== hclust_fast next to stats::hclust on the same matrices"
    Rscript tools/bench-hclust.R "$build"
fi
if [ -f tools/bench-calls.R ]; then
    echo "== whole calls from R, stage by stage (LARGE=1: also 200,000 and 1,000,000 points)"
    R_LIBS="$PWD/.rlib" Rscript tools/bench-calls.R --linkages
fi

#!/bin/bash
# Ctrl-C in the middle of the work: 20,000 points in a cube cluster quickly and keep the curve
# finder busy for seconds; the tool stops with "quorvel: interrupted" and status 130 within a
# second of the signal.
# usage: cli_interrupt_work.sh TOOL SCRATCH_DIR
set -eu -m
tool=$1 dir=$2
rm -rf "$dir" && mkdir -p "$dir"
awk 'BEGIN { srand(1); for (i = 0; i < 20000; i++) printf "%.6f,%.6f,%.6f\n", rand(), rand(), rand() }' \
    >"$dir/cube.csv"

OMP_NUM_THREADS=2 "$tool" "$dir/cube.csv" >"$dir/out" 2>"$dir/err" &
pid=$!
sleep 2.5
sent=$(date +%s.%N)
kill -INT "$pid"
status=0
wait "$pid" || status=$?
took=$(awk -v a="$sent" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
if [ "$status" -ne 130 ] || [ "$(cat "$dir/err")" != "quorvel: interrupted" ]; then
    echo "expected status 130 and 'quorvel: interrupted', got status $status and:" >&2
    cat "$dir/err" >&2
    exit 1
fi
if ! awk -v t="$took" 'BEGIN { exit !(t < 1) }'; then
    echo "stopped $took s after the signal" >&2
    exit 1
fi

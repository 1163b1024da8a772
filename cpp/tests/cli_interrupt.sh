#!/bin/bash
# Ctrl-C during a run: the tool stops with "quorvel: interrupted" and status 130.
# The input is a FIFO, so the signal surely arrives while the tool is reading.
# usage: cli_interrupt.sh TOOL DATA_FILE SCRATCH_DIR
set -eu -m
tool=$1 data=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir"
mkfifo "$dir/points.fifo"

"$tool" -skip 1 "$dir/points.fifo" >"$dir/out" 2>"$dir/err" &
pid=$!
exec 3>"$dir/points.fifo"   # returns once the tool has opened the FIFO, its handler in place
kill -INT "$pid"
cat "$data" >&3
exec 3>&-

status=0
wait "$pid" || status=$?
if [ "$status" -ne 130 ] || [ "$(cat "$dir/err")" != "quorvel: interrupted" ]; then
    echo "expected status 130 and 'quorvel: interrupted', got status $status and:" >&2
    cat "$dir/err" >&2
    exit 1
fi

#!/bin/bash
# -o replaces its file only once the whole output is written: a write that fails (here a
# file-size limit) leaves the old file as it was, and runs writing the same file at once
# leave one whole output, never a mix, and no temporary files.
# usage: cli_output.sh TOOL DATA_FILE SCRATCH_DIR
set -u
tool=$1 data=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir"
fail() { echo "$@" >&2; exit 1; }

"$tool" -skip 1 -o "$dir/good.csv" "$data" || fail "the first run failed"
chmod 640 "$dir/good.csv"
cp "$dir/good.csv" "$dir/expected.csv"
[ "$(wc -c <"$dir/good.csv")" -gt 4096 ] || fail "the output must be longer than 4 KiB"

# a 4 KiB file-size limit, SIGXFSZ ignored as a shell may leave it: the write fails
err=$( (ulimit -f 4; trap '' XFSZ; "$tool" -skip 1 -o "$dir/good.csv" "$data") 2>&1)
code=$?
[ "$code" -eq 1 ] || fail "expected exit status 1 under the file-size limit, got $code: $err"
[[ "$err" =~ ^quorvel:\ cannot\ write\ \'[^\']*good.csv\' ]] || fail "unexpected message: $err"
cmp -s "$dir/good.csv" "$dir/expected.csv" || fail "the old file was changed"
# and without the trap the signal ends no run either
err=$( (ulimit -f 4; "$tool" -skip 1 -o "$dir/good.csv" "$data") 2>&1)
code=$?
[ "$code" -eq 1 ] || fail "expected exit status 1 with SIGXFSZ at its default, got $code: $err"
cmp -s "$dir/good.csv" "$dir/expected.csv" || fail "the old file was changed"

# eight runs at once, two kinds of output: the file is one of them, whole
"$tool" -skip 1 -gnuplot -o "$dir/expected.gnuplot" "$data" || fail "the gnuplot run failed"
for round in 1 2 3; do
    for i in 1 2 3 4; do
        "$tool" -skip 1 -o "$dir/good.csv" "$data" &
        "$tool" -skip 1 -gnuplot -o "$dir/good.csv" "$data" &
    done
    wait
    cmp -s "$dir/good.csv" "$dir/expected.csv" || cmp -s "$dir/good.csv" "$dir/expected.gnuplot" ||
        fail "round $round: the file is a mix of the runs' outputs"
done
[ "$(stat -c %a "$dir/good.csv")" = 640 ] || fail "the file's mode was not kept"
left=$(ls "$dir" | grep -v -e '^good.csv$' -e '^expected')
[ -z "$left" ] || fail "temporary files left: $left"
exit 0

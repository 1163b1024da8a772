#!/bin/bash
# The tool under `ulimit -v`: a distance matrix the machine could hold but the process may
# not is refused in one sentence that names the limit, instead of failing in the allocation.
# Usage: cli_memory_limit.sh TOOL CLOUD
set -u
tool=$1
cloud=$2

# n = k = 40 on the 350 points: about 12,800 triplets, a 650 MB matrix; 600 MB allowed
err=$( (ulimit -v 600000 && "$tool" -skip 1 -n 40 -k 40 -link complete "$cloud" >/dev/null) 2>&1)
code=$?
expected='^\[quorvel\] clustering [0-9]+ triplets with complete linkage needs [0-9.]+ MB for the distance matrix; the address-space limit \(ulimit -v\) leaves [0-9.]+ MB available$'
if [ "$code" -ne 1 ] || ! [[ "$err" =~ $expected ]]; then
    echo "expected exit status 1 and the refusal, got $code:"
    echo "$err"
    exit 1
fi

# n = k = 200: the warning comes before the work, the matrix (about 18 GB) is refused
err=$( (ulimit -v 1000000 && "$tool" -skip 1 -n 200 -k 200 -link complete "$cloud" >/dev/null) 2>&1)
code=$?
warning='^\[quorvel\] warning: n = 200 and k = 200 allow 70000 triplets on 350 points, 2.4e\+09 pairs to measure \(about [0-9]+ (seconds|minutes) on one core\)[^
]*
\[quorvel\] clustering [0-9]+ triplets with complete linkage needs [0-9.]+ GB for the distance matrix; the address-space limit'
if [ "$code" -ne 1 ] || ! [[ "$err" =~ $warning ]]; then
    echo "expected exit status 1, the warning and the refusal, got $code:"
    echo "$err"
    exit 1
fi

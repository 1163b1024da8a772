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

# A thousand threads asked through OpenMP's setting: the team is cut to what the limit leaves
# room for, with a note, instead of the OpenMP runtime ending the process at thread creation
err=$( (ulimit -v 1000000 && OMP_NUM_THREADS=1000 "$tool" -skip 1 "$cloud" >/dev/null) 2>&1)
code=$?
note='^\[quorvel\] note: running on [0-9]+ of 1000 threads: the address-space limit \(ulimit -v\) leaves [0-9.]+ [MG]B and each thread needs about [0-9.]+ MB$'
if [ "$code" -ne 0 ] || ! [[ "$err" =~ $note ]]; then
    echo "expected exit status 0 and the note on fewer threads, got $code:"
    echo "$err"
    exit 1
fi

# and asked on the command line, a count beyond four per core is a bad command line
err=$("$tool" -skip 1 -threads 1000 "$cloud" 2>&1 >/dev/null)
code=$?
if [ "$code" -ne 2 ] || ! [[ "$err" =~ ^quorvel:\ -threads:\ at\ most\ [0-9]+ ]]; then
    echo "expected exit status 2 and the refusal of -threads 1000, got $code:"
    echo "$err"
    exit 1
fi

#!/usr/bin/env bash
# Both builds compile the list in src/Makevars (CMake reads it), so the one way they can drift
# apart is a source file that the list forgets or a listed file that is gone. Fails on either.
set -euo pipefail
cd "$(dirname "$0")/../src"
listed=$(awk '/^SOURCES = /{on=1; next} on && !/^\t/{on=0} on' Makevars | grep -o '[A-Za-z_/]*\.cpp' | sort)
present=$(find . -name '*.cpp' | sed 's|^\./||' | sort)
status=0
if missing=$(comm -13 <(echo "$listed") <(echo "$present")) && [ -n "$missing" ]; then
    echo "src/Makevars: not in SOURCES: $missing" >&2
    status=1
fi
if gone=$(comm -23 <(echo "$listed") <(echo "$present")) && [ -n "$gone" ]; then
    echo "src/Makevars: listed in SOURCES but missing: $gone" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "src/Makevars lists all $(echo "$listed" | wc -l) sources"
exit "$status"

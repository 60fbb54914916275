#!/usr/bin/env bash
# Extra benchmark steps that are not Google Benchmark programs (fuzzers and the like): runs every
# executable bench/*/extra.sh with the build folder. Usage: bench/extra.sh BUILD_DIR
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-build/bench}
status=0
for s in "$HERE"/*/extra.sh; do
  [ -x "$s" ] || continue
  "$s" "$BUILD" || { echo "bench: $s failed"; status=1; }
done
exit $status

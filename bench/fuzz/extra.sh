#!/usr/bin/env bash
# Builds every fuzz target of bench/fuzz with clang's libFuzzer (ECS_SANITIZE=fuzz, its own build
# folder) and runs each for a bounded time, starting from the kept fixtures. A crash fails the step
# and leaves its input in BUILD/fuzz/<name>/ to be mended and kept in tests/fuzz_fixtures/<name>/.
# Usage: bench/fuzz/extra.sh BUILD_DIR [SECONDS_PER_TARGET] [NAME_FILTER]
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build/bench}
SECONDS_EACH=${2:-${ECS_FUZZ_SECONDS:-10}}
FILTER=${3:-}
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
mkdir -p "$BUILD/fuzz"
BUILD=$(cd "$BUILD" && pwd)
FUZZ_BUILD="$BUILD-fuzz"
OUT="$BUILD/fuzz"
echo "== fuzz: building the targets with clang (libFuzzer) in $FUZZ_BUILD"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DECS_SANITIZE=fuzz -DECS_BUILD_TESTS=OFF >"$OUT/configure.log" 2>&1 \
  || { tail -20 "$OUT/configure.log"; echo "fuzz: configure FAILED"; exit 1; }
cmake --build "$FUZZ_BUILD" --target fuzz_all -j "${ECS_JOBS:-$(nproc)}" >"$OUT/build.log" 2>&1 \
  || { grep -E 'error|FAILED' "$OUT/build.log" | head -20; echo "fuzz: build FAILED"; exit 1; }
status=0
for bin in "$FUZZ_BUILD"/bin/fuzz/fuzz_*; do
  name=$(basename "$bin"); name=${name#fuzz_}
  if [ -n "$FILTER" ] && [[ "$name" != *"$FILTER"* ]]; then continue; fi
  corpus="$OUT/$name/corpus"; mkdir -p "$corpus"
  seeds=()
  [ -d "$ROOT/tests/fuzz_fixtures/$name" ] && seeds+=("$ROOT/tests/fuzz_fixtures/$name")
  log="$OUT/$name/fuzz.log"
  (cd "$OUT/$name" && "$bin" -max_total_time="$SECONDS_EACH" -max_len=8192 -rss_limit_mb=2048 -timeout=10 \
     -print_final_stats=1 "$corpus" "${seeds[@]}" >"$log" 2>&1)
  rc=$?
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1)
  if [ "$rc" -ne 0 ]; then
    echo "fuzz $name: FAILED after ${SECONDS_EACH}s (log: $log)"
    grep -E '(ERROR|SUMMARY|Test unit written|==[0-9]+==)' "$log" | head -8
    status=1
  else
    printf 'fuzz %-22s %8s runs in %ss, %s\n' "$name" "${execs:-?}" "$SECONDS_EACH" "${cov:-cov: ?}"
  fi
done
exit $status

#!/usr/bin/env bash
# Builds the frame-extraction fuzzer with clang (libFuzzer) from the project's sources and runs it
# for a short while. Usage: bench/network/extra.sh BUILD_DIR [SECONDS]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build/bench}
SECONDS_TO_RUN=${2:-20}
CXX=$(command -v clang++ || true)
if [ -z "$CXX" ]; then
  echo "network fuzz: clang++ not found, skipped"
  exit 0
fi
OUT="$BUILD/fuzz"
mkdir -p "$OUT/corpus-frames"
echo "== network fuzz: frame extraction (${SECONDS_TO_RUN}s)"
"$CXX" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I "$ROOT/src" \
  "$ROOT/bench/network/fuzz/frame_fuzz.cpp" \
  "$ROOT"/src/network/tcp/*.cpp "$ROOT/src/engine/log/log.cpp" \
  -lpthread -o "$OUT/frame_fuzz"
status=0
"$OUT/frame_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -print_final_stats=1 "$OUT/corpus-frames" \
  >"$OUT/frame_fuzz.log" 2>&1 || status=$?
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$OUT/frame_fuzz.log" || true
if [ "$status" -ne 0 ]; then
  grep -E '(ERROR|SUMMARY|Test unit written)' "$OUT/frame_fuzz.log" || tail -20 "$OUT/frame_fuzz.log"
  echo "network fuzz: FAILED (log: $OUT/frame_fuzz.log)"
  exit 1
fi

#!/usr/bin/env bash
# Builds the fuzzer of the JSON the shell reads (settings, scene files, templates) with clang
# (libFuzzer) from the project's sources and runs it for a short while.
# Usage: bench/scene/extra.sh BUILD_DIR [SECONDS]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build/bench}
SECONDS_TO_RUN=${2:-20}
CXX=$(command -v clang++ || true)
if [ -z "$CXX" ]; then
  echo "scene fuzz: clang++ not found, skipped"
  exit 0
fi
OUT="$BUILD/fuzz"
CORPUS="$OUT/corpus-json"
mkdir -p "$CORPUS"
# Seeds: the shell's and the demo's scene files and settings, each for the reader that takes it.
for f in "$ROOT"/resources/scenes/*.json "$ROOT"/content/demo/scenes/*.json; do
  { printf '\001'; cat "$f"; } >"$CORPUS/scene-$(basename "$f")"
done
{ printf '\000'; cat "$ROOT/content/demo/settings.json"; } >"$CORPUS/settings.json"
{ printf '\002'; echo '{"name":"P","children":[{"name":"C","rectTransform":{}}]}'; } >"$CORPUS/template.json"
echo "== scene fuzz: settings, scene and template files (${SECONDS_TO_RUN}s)"
"$CXX" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I "$ROOT/src" \
  "$ROOT/bench/scene/fuzz/json_fuzz.cpp" \
  "$ROOT"/src/engine/core/*.cpp "$ROOT"/src/engine/scene/*.cpp "$ROOT"/src/engine/app/*.cpp \
  "$ROOT"/src/engine/log/*.cpp "$ROOT"/src/util/json/*.cpp "$ROOT"/src/util/text/*.cpp "$ROOT"/src/util/file/*.cpp \
  $(pkg-config --cflags --libs icu-uc icu-i18n) -lpthread -o "$OUT/json_fuzz"
status=0
"$OUT/json_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -print_final_stats=1 -artifact_prefix="$OUT/" "$CORPUS" \
  >"$OUT/json_fuzz.log" 2>&1 || status=$?
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$OUT/json_fuzz.log" || true
if [ "$status" -ne 0 ]; then
  grep -E '(ERROR|SUMMARY|Test unit written)' "$OUT/json_fuzz.log" || tail -20 "$OUT/json_fuzz.log"
  echo "scene fuzz: FAILED (log: $OUT/json_fuzz.log)"
  exit 1
fi

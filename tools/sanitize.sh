#!/usr/bin/env bash
# Every test, the windows' and dialogs' QtTest suites included, under
# AddressSanitizer and UndefinedBehaviorSanitizer (Qt itself is not
# instrumented), and a short run of every fuzz target over its committed corpus.
# FUZZ_SECONDS sets how long each target runs after replaying its corpus,
# FUZZ_TIMEOUT how long one input may take.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh build sanitize
seconds=${FUZZ_SECONDS:-20}
# A legal picture near the pixel limit takes about a second to decode, several
# on a loaded machine under the sanitizers: CI must not fail on that.
timeout=${FUZZ_TIMEOUT:-30}

CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORIN_GUI=ON -DQUORIN_FUZZ=ON -DQUORIN_TESTS=ON -DCMAKE_UNITY_BUILD="${QUORIN_UNITY_BUILD:-ON}"
cmake --build build-sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize --output-on-failure -j2 -E '^app_ModelViewTest$'
# The 3D view draws through Mesa's software renderer, whose driver is loaded
# and unloaded at run time: what it keeps at exit cannot be traced to a
# library to suppress, so that one suite runs without the leak check.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 ctest --test-dir build-sanitize --output-on-failure -R '^app_ModelViewTest$'

for target in build-sanitize/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  echo "== fuzz $name: replay, then ${seconds}s"
  "$target" -runs=0 "$corpus"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout="$timeout" -print_final_stats=1 "$work" "$corpus" 2>&1 | tail -n 12
  rm -rf "$work"
done

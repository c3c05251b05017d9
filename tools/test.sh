#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh build
# Each program's files compiled together in batches: a build from scratch
# takes a third less time. QUORIN_UNITY_BUILD=OFF recompiles only the files
# changed, for a build kept between edits.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD="${QUORIN_UNITY_BUILD:-ON}"
cmake --build build
ctest --test-dir build --output-on-failure -j2

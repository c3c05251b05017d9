#!/usr/bin/env bash
# CI's run of the real glTF clients (tools/check-gltf-clients.sh) on a few
# models: the example unit's and the small skinned models of the fuzz corpus.
# Installs Blender, Node.js and the Khronos validator first; the full run on
# a real mod's models is tools/check-gltf-clients.sh on its folder.
#   tools/ci-gltf-clients.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash tools/setup-deps.sh build gltf

clients=$PWD/$build/gltf-clients
if [ ! -d "$clients/node_modules/gltf-validator" ]; then
  mkdir -p "$clients"
  (cd "$clients" && npm install --no-audit --no-fund --loglevel=error gltf-validator@2.0.0-dev.3.10)
fi

models=$(mktemp -d)
trap 'rm -rf "$models"' EXIT
cp examples/hastati/hastati.cas fuzz/corpus/model/small.cas fuzz/corpus/model/unknown_chunk.cas \
  fuzz/corpus/model/no_history.cas "$models/"
NODE_PATH=$clients/node_modules bash tools/check-gltf-clients.sh "$models" 0 "$build"

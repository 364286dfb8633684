#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# ZEM_BUILD_TARGET=name builds only that target and what it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
target=()
if [ -n "${ZEM_BUILD_TARGET:-}" ]; then target=(--target "$ZEM_BUILD_TARGET"); fi
cmake --build "$dir" -j "$(nproc)" "${target[@]}"

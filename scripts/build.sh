#!/usr/bin/env bash
# Usage: scripts/build.sh [normal|asan|bench]
# Configures and builds one configuration into build/, build-asan/ or build-bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-normal}
jobs=$(nproc)

case "$config" in
  normal) dir=$root/build;       flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)   dir=$root/build-asan;  flags=(-DCMAKE_BUILD_TYPE=Debug -DORMIX_SANITIZE=ON) ;;
  bench)  dir=$root/build-bench; flags=(-DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON) ;;
  *) echo "unknown configuration: $config (normal, asan or bench)" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"

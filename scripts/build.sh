#!/usr/bin/env bash
# Usage: scripts/build.sh [normal|asan|tsan|bench|fuzz]
# Configures and builds one configuration into build/, build-asan/, build-tsan/,
# build-bench/ or build-fuzz/. The fuzz configuration is built with clang and
# builds only the libFuzzer targets (the `fuzz` target) and what they need; the
# tsan configuration builds only the tests labelled tsan (the `tsan_tests` target).
# ORMIX_WERROR=1 makes every compiler warning an error (the plain build of
# scripts/test.sh); without it warnings are shown but do not stop the build, so
# a compiler that warns about something new still builds the app.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-normal}
jobs=$(nproc)
targets=()

case "$config" in
  normal) dir=$root/build;       flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)   dir=$root/build-asan;  flags=(-DCMAKE_BUILD_TYPE=Debug -DORMIX_SANITIZE=ON) ;;
  tsan)   dir=$root/build-tsan;  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMIX_TSAN=ON)
          targets=(--target tsan_tests) ;;
  bench)  dir=$root/build-bench; flags=(-DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON) ;;
  fuzz)   dir=$root/build-fuzz;  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMIX_SANITIZE=ON -DORMIX_FUZZ=ON
                                        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
          targets=(--target fuzz) ;;
  *) echo "unknown configuration: $config (normal, asan, tsan, bench or fuzz)" >&2; exit 2 ;;
esac

# Always given, so that a build directory configured by the tests does not keep
# the setting for the next plain build.
werror=OFF
[ "${ORMIX_WERROR:-0}" = 1 ] && werror=ON
flags+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=$werror)

cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "${targets[@]}"

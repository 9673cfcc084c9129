#!/usr/bin/env bash
# Usage: scripts/build.sh [normal|asan|tsan|bench|fuzz|clang] [TARGET...]
# Configures and builds one configuration into build/, build-asan/, build-tsan/,
# build-bench/, build-fuzz/ or build-clang/. The fuzz configuration is built
# with clang and builds only the libFuzzer targets (the `fuzz` target) and what
# they need; the tsan configuration builds only the tests labelled tsan (the
# `tsan_tests` target); the clang configuration is the normal one built with
# clang instead of g++ (scripts/test.sh does not run it). TARGETs build only
# those (scripts/run.sh builds ormix_program). A folder already configured with
# the same options is not configured again: the build itself configures again
# when a CMake file changed. ORMIX_WERROR=1 makes every compiler warning an
# error (the plain build of scripts/test.sh); without it warnings are shown but
# do not stop the build, so a compiler that warns about something new still
# builds the app.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-normal}
[ $# -gt 0 ] && shift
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
  clang)  dir=$root/build-clang; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
                                        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown configuration: $config (normal, asan, tsan, bench, fuzz or clang)" >&2; exit 2 ;;
esac

# Always given, so that a build directory configured by the tests does not keep
# the setting for the next plain build.
werror=OFF
[ "${ORMIX_WERROR:-0}" = 1 ] && werror=ON
flags+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=$werror)

for target in "$@"; do
  targets+=(--target "$target")
done

options=$dir/ormix-configure-options
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$options" 2>/dev/null)" != "${flags[*]}" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  printf '%s\n' "${flags[*]}" >"$options"
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"

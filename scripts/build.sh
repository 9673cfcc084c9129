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
# when a CMake file changed. Compiler warnings are shown and never stop the
# compiles, so a compiler that warns about something new still builds the app;
# each object's warnings are kept beside it (cmake/keep_warnings.sh).
# ORMIX_WERROR=1 (the plain build of scripts/test.sh) then fails the build
# when any object of the folder has warnings, also one built earlier without
# it: the compile commands are the same either way, so switching between the
# two recompiles nothing.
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

# The same in every folder whoever configures it. Warnings as errors stay off
# explicitly: a folder configured with them on keeps that in its cache.
launcher=$root/cmake/keep_warnings.sh
flags+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
        -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")

for target in "$@"; do
  targets+=(--target "$target")
done

options=$dir/ormix-configure-options
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$options" 2>/dev/null)" != "${flags[*]}" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  printf '%s\n' "${flags[*]}" >"$options"
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"

if [ "${ORMIX_WERROR:-0}" = 1 ]; then
  # Every object the folder's build knows (C and C++ compile steps), with
  # the warnings kept when it was last compiled.
  warned=()
  while IFS= read -r object; do
    if [ -f "$dir/$object.warnings" ] && grep -q 'warning:' "$dir/$object.warnings"; then
      warned+=("$object")
    fi
  done < <(ninja -C "$dir" -t targets all | sed -n 's/: CX*_COMPILER__[^ ]*$//p')
  if [ ${#warned[@]} -gt 0 ]; then
    for object in "${warned[@]}"; do
      cat "$dir/$object.warnings" >&2
    done
    echo "ORMIX_WERROR=1: ${#warned[@]} object(s) compiled with warnings:" >&2
    printf '  %s\n' "${warned[@]}" >&2
    exit 1
  fi
fi

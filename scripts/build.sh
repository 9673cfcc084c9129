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
# Builds of one folder run one at a time: a second waits for the first.
# ORMIX_WERROR=1 (the plain build of scripts/test.sh) then fails the build
# when an object of what it built (the default targets, or the TARGETs) has
# warnings, also one compiled earlier without it: the compile commands are
# the same either way, so switching between the two recompiles nothing. The
# check lists those objects with the build tool the folder was configured
# with, and fails when it cannot list them. ORMIX_CONFIGURE_ONLY=1 builds
# nothing: it leaves the folder configured, its list of tests up to date with
# the CMake files (scripts/test.sh reads which tests a folder has this way
# before building it).
set -euo pipefail
unset CDPATH
# The checkout's real path, whatever link this script was called through or
# the checkout was reached by: the compile commands hold it, and another path
# to the same checkout would otherwise configure and compile everything anew.
root=$(cd -P -- "$(dirname -- "$(readlink -f -- "$0")")/.." && pwd -P)
config=${1:-normal}
[ $# -gt 0 ] && shift
jobs=$(nproc)
names=()

case "$config" in
  normal) dir=$root/build;       flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)   dir=$root/build-asan;  flags=(-DCMAKE_BUILD_TYPE=Debug -DORMIX_SANITIZE=ON) ;;
  tsan)   dir=$root/build-tsan;  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMIX_TSAN=ON)
          names=(tsan_tests) ;;
  bench)  dir=$root/build-bench; flags=(-DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON) ;;
  fuzz)   dir=$root/build-fuzz;  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMIX_SANITIZE=ON -DORMIX_FUZZ=ON
                                        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
          names=(fuzz) ;;
  clang)  dir=$root/build-clang; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
                                        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown configuration: $config (normal, asan, tsan, bench, fuzz or clang)" >&2; exit 2 ;;
esac

# The same in every folder whoever configures it. Warnings as errors stay off
# explicitly: a folder configured with them on keeps that in its cache.
launcher=$root/cmake/keep_warnings.sh
flags+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
        -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")

names+=("$@")
targets=()
for name in "${names[@]}"; do
  targets+=(--target "$name")
done

# One build of a folder at a time: two would write the same files at once.
# scripts/run.sh takes the shared form of this lock while it links the
# program into a program folder of its own, so nothing is half written then.
mkdir -p "$dir"
exec {building}>>"$dir/ormix-build.lock"
if ! flock -n "$building"; then
  echo "Waiting for the build in $dir that is already running..." >&2
  flock "$building"
fi

options=$dir/ormix-configure-options
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$options" 2>/dev/null)" != "${flags[*]}" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  printf '%s\n' "${flags[*]}" >"$options"
fi
if [ "${ORMIX_CONFIGURE_ONLY:-0}" = 1 ]; then
  # The build tool runs CMake again, as a build would, only when a CMake file changed.
  cmake --build "$dir" --target build.ninja
  exit 0
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"

[ "${ORMIX_WERROR:-0}" = 1 ] || exit 0

# The objects of what the build made: the outputs of compile steps among all
# that the targets are made from (the build tool lists the default targets'
# when none are named). Objects of targets outside them, built once by hand,
# cannot block a later run.
cannot_check() {
  echo "ORMIX_WERROR=1: cannot check the warnings of $dir: $1" >&2
  exit 1
}
tool=$(sed -n 's/^CMAKE_MAKE_PROGRAM:[A-Z]*=//p' "$dir/CMakeCache.txt")
[ -n "$tool" ] || cannot_check "its cache names no build tool"
inputs=$("$tool" -C "$dir" -t inputs "${names[@]}") || cannot_check "'$tool -t inputs' failed"
steps=$("$tool" -C "$dir" -t targets all) || cannot_check "'$tool -t targets' failed"
declare -A compiled=()
while IFS= read -r line; do
  case $line in *": "*_COMPILER__*) compiled[${line%: *}]=1 ;; esac
done <<<"$steps"
# Rule names are the build tool's business: when none of the object files
# (*.o) the targets are made from is found among the compile steps, the
# listing is not understood, and nothing could be checked.
objects=()
object_files=0
while IFS= read -r input; do
  [ -n "$input" ] || continue # targets made of nothing list no line at all
  [ -n "${compiled[$input]:-}" ] && objects+=("$input")
  case $input in *.o) object_files=$((object_files + 1)) ;; esac
done <<<"$inputs"
if [ ${#objects[@]} -eq 0 ] && [ $object_files -gt 0 ]; then
  cannot_check "none of its $object_files object files is a compile step in '$tool -t targets all'"
fi

warned=()
for object in "${objects[@]}"; do
  if [ -f "$dir/$object.warnings" ] && grep -q 'warning:' "$dir/$object.warnings"; then
    warned+=("$object")
  fi
done
if [ ${#warned[@]} -gt 0 ]; then
  for object in "${warned[@]}"; do
    cat "$dir/$object.warnings" >&2
  done
  echo "ORMIX_WERROR=1: ${#warned[@]} object(s) compiled with warnings:" >&2
  printf '  %s\n' "${warned[@]}" >&2
  exit 1
fi

#!/usr/bin/env bash
# Usage: check_subsystems.sh SOURCE_ROOT SCRATCH
#
# A subsystem folder written as a contributor writes one reaches libormix:
# a scratch project of the real root CMakeLists.txt, cmake/ and include/,
# with a stub in each folder the root adds itself, is configured and built;
# then a new folder foo/ (a CMakeLists.txt calling ormix_subsystem, one
# function marked ORMIX_EXPORT) is added and the same folder built again, as
# scripts/build.sh would, without configuring it by hand. The function must
# be in the library, hidden until cmake/libormix.map lists it, exported once
# it does. SCRATCH is made afresh.
set -euo pipefail
source_root=$1
scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch"
cp "$source_root/CMakeLists.txt" "$scratch/"
cp -r "$source_root/cmake" "$source_root/include" "$scratch/"

# The folders the root adds itself, or (tests and benchmarks off) not at all:
# none of them may be taken for a subsystem folder.
mkdir -p "$scratch/examples" "$scratch/console"
echo 'add_custom_target(ormix_examples)' >"$scratch/examples/CMakeLists.txt"
echo '# The program is not needed here.' >"$scratch/console/CMakeLists.txt"
for own in support tests bench; do
  mkdir -p "$scratch/$own"
  echo "message(FATAL_ERROR \"$own/ was configured as a subsystem\")" >"$scratch/$own/CMakeLists.txt"
done

# run COMMAND...: runs it, showing what it printed only when it fails.
run() {
  local output
  if ! output=$("$@" 2>&1); then
    printf '%s\n' "$output" >&2
    exit 1
  fi
}
build=$scratch/build
lib=$build/bin/libormix.so
run cmake -S "$scratch" -B "$build" -G Ninja -DORMIX_TESTS=OFF -DORMIX_BENCH=OFF
run cmake --build "$build" --target ormix

mkdir -p "$scratch/foo"
echo 'ormix_subsystem(foo foo.c)' >"$scratch/foo/CMakeLists.txt"
cat >"$scratch/foo/foo.c" <<'EOF'
#include "ormix_export.h"

ORMIX_EXPORT int foo_answer(void) { return 42; }
EOF

failures=0
# expect yes|no MESSAGE [-D]: wants foo_answer among the library's defined
# symbols (with -D, its exported ones), or not; prints MESSAGE otherwise.
expect() {
  local want=$1 message=$2 found=no
  shift 2
  nm --defined-only "$@" "$lib" | grep -q ' foo_answer$' && found=yes
  if [ "$found" != "$want" ]; then
    echo "FAILED: $message" >&2
    failures=$((failures + 1))
  fi
}
run cmake --build "$build" --target ormix
expect yes "foo_answer is not in libormix: the new folder foo/ was not built into it"
expect no "foo_answer is exported although cmake/libormix.map does not list it" -D

sed -i 's/^\( *\)global:$/&\n\1  foo_answer;/' "$scratch/cmake/libormix.map"
run cmake --build "$build" --target ormix
expect yes "foo_answer is not exported although cmake/libormix.map lists it" -D

if [ $failures -gt 0 ]; then
  exit 1
fi
rm -rf "$scratch"

#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Any sanitizer report fails the run. Extra arguments go to ctest
# (for example: scripts/test.sh -L grammar).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp

jobs=$(nproc)
for config in normal asan; do
  echo "== $config build"
  "$root/scripts/build.sh" "$config"
  dir=$root/build; [ "$config" = asan ] && dir=$root/build-asan
  echo "== $config tests"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
done

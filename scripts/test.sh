#!/usr/bin/env bash
# Installs what is missing and checks the code format (scripts/format.sh
# --check, no build needed), then builds and runs every test twice: a normal
# build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Between the two, the libFuzzer targets are built with clang and each runs
# for a bounded time, and the tests labelled tsan (threads and their hand-offs)
# run under ThreadSanitizer. Any sanitizer report or fuzz finding fails the run.
# Extra arguments go to every stage's ctest run and select tests as ctest's
# own do (for example: scripts/test.sh -L grammar); a stage none of whose
# tests they select is skipped, build and all. The plain build is made in any
# case: its warnings are checked, and its list of tests says which tests of
# the sanitizer stages the arguments select.
set -euo pipefail
unset CDPATH
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

echo "== format"
"$root/scripts/format.sh" --check

# The leak checker's own record of dynamically loaded modules' thread-local
# blocks guesses their bounds from a header this C library no longer writes;
# on an unlucky address it reads a bogus range and crashes at exit. The blocks
# are heap chunks the thread's vector points to, so they are scanned anyway.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The option strings split at blanks, commas and colons, which a checkout's
# path may hold: the suppression files' paths are quoted (with the quote
# character the path lacks).
quoted() {
  case $1 in
    *'"'*) printf "'%s'" "$1" ;;
    *) printf '"%s"' "$1" ;;
  esac
}
export LSAN_OPTIONS=suppressions=$(quoted "$root/tests/lsan.supp")
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(quoted "$root/tests/tsan.supp")

# selected CONFIG ARGS...: whether ctest's arguments ARGS select a test of
# the stage CONFIG. The sanitizer stages run the plain build's tests (but a
# few checks of the plain build alone; the ThreadSanitizer stage those
# labelled tsan), which the plain build lists once built; the fuzz folder
# lists its own once configured.
selected() {
  local config=$1 listing
  shift
  case $config in
    fuzz)
      ORMIX_CONFIGURE_ONLY=1 "$root/scripts/build.sh" fuzz >/dev/null
      listing=$(ctest --test-dir "$root/build-fuzz" -N -L fuzz "$@") ;;
    tsan) listing=$(ctest --test-dir "$root/build" -N -L tsan "$@") ;;
    asan) listing=$(ctest --test-dir "$root/build" -N "$@") ;;
  esac
  ! grep -q '^Total Tests: 0$' <<<"$listing"
}

jobs=$(nproc)
for config in normal fuzz tsan asan; do
  if [ $# -gt 0 ] && [ "$config" != normal ] && ! selected "$config" "$@"; then
    echo "== $config: skipped, the arguments select none of its tests"
    continue
  fi
  echo "== $config build"
  # The plain build keeps the tree free of warnings: it fails when any of its
  # objects has some, also one compiled earlier (by scripts/run.sh, whose
  # compile commands are the same, so neither recompiles the other's work).
  werror=0
  [ "$config" = normal ] && werror=1
  ORMIX_WERROR=$werror "$root/scripts/build.sh" "$config"
  if [ "$config" = fuzz ]; then
    # Bounded fuzz runs (about a minute each), before the sanitizer stage.
    echo "== fuzz runs"
    ctest --test-dir "$root/build-fuzz" -L fuzz --output-on-failure -j 2 --timeout 600 "$@"
    continue
  fi
  if [ "$config" = tsan ]; then
    echo "== tsan tests"
    if ctest --test-dir "$root/build-tsan" -N -L tsan | grep -q '^Total Tests: 0'; then
      echo "no test is labelled tsan"
    else
      ctest --test-dir "$root/build-tsan" -L tsan --output-on-failure -j "$jobs" --timeout 600 "$@"
    fi
    continue
  fi
  dir=$root/build; [ "$config" = asan ] && dir=$root/build-asan
  echo "== $config tests"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
done

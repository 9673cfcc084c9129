#!/usr/bin/env bash
# Installs what is missing and checks the code format (scripts/format.sh
# --check, no build needed), then builds and runs every test twice: a normal
# build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Between the two, the libFuzzer targets are built with clang and each runs
# for a bounded time, and the tests labelled tsan (threads and their hand-offs)
# run under ThreadSanitizer. Any sanitizer report or fuzz finding fails the run.
# Extra arguments go to every stage's ctest run and select tests as ctest's
# own do (for example: scripts/test.sh -L grammar); a stage none of whose
# tests they select is skipped, build and all (its folder is configured,
# which builds nothing, to list its tests). The plain build is made in any
# case: its warnings are checked, and it lists the test programs' cases for
# every stage. A configure or build that fails fails the run.
set -euo pipefail
unset CDPATH
root=$(cd -P -- "$(dirname -- "$(readlink -f -- "$0")")/.." && pwd -P)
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

jobs=$(nproc)
for config in normal fuzz tsan asan; do
  # Each stage's folder and the label of the tests it runs.
  case $config in
    normal) dir=$root/build; label=() ;;
    fuzz) dir=$root/build-fuzz; label=(-L fuzz) ;;
    tsan) dir=$root/build-tsan; label=(-L tsan) ;;
    asan) dir=$root/build-asan; label=() ;;
  esac
  # Whether the arguments select any of its tests. Its folder lists its own
  # tests once configured (some configurations have tests the others lack),
  # but the cases of the test programs (GoogleTest's, the same in every
  # configuration) only once those are built, and shows a program not built
  # as NAME_NOT_BUILT: for them the plain build's list, built first, counts.
  # Written so that a configure or listing that fails ends the run (not in a
  # condition, which ignores that).
  if [ $# -gt 0 ] && [ "$config" != normal ]; then
    ORMIX_CONFIGURE_ONLY=1 "$root/scripts/build.sh" "$config" >/dev/null
    own=$(ctest --test-dir "$dir" -N "${label[@]}" "$@" | sed '/_NOT_BUILT$/d')
    cases=$(ctest --test-dir "$root/build" -N -V "${label[@]}" "$@")
    if ! grep -q '^ *Test *#' <<<"$own" && ! grep -q -- '"--gtest_filter=' <<<"$cases"; then
      echo "== $config: skipped, the arguments select none of its tests"
      continue
    fi
  fi
  echo "== $config build"
  # The plain build keeps the tree free of warnings: it fails when any of its
  # objects has some, also one compiled earlier (by scripts/run.sh, whose
  # compile commands are the same, so neither recompiles the other's work).
  werror=0
  [ "$config" = normal ] && werror=1
  ORMIX_WERROR=$werror "$root/scripts/build.sh" "$config"
  if [ "$config" = fuzz ]; then
    # Bounded fuzz runs (about a minute each), before the sanitizer stage;
    # each run bounds itself (tests/support/fuzz_timed.sh), whatever
    # ORMIX_FUZZ_SECONDS gives it.
    echo "== fuzz runs"
    ctest --test-dir "$dir" -L fuzz --output-on-failure -j 2 "$@"
    continue
  fi
  echo "== $config tests"
  if [ "$config" = tsan ] && ctest --test-dir "$dir" -N -L tsan | grep -q '^Total Tests: 0'; then
    echo "no test is labelled tsan"
    continue
  fi
  ctest --test-dir "$dir" "${label[@]}" --output-on-failure -j "$jobs" --timeout 600 "$@"
done

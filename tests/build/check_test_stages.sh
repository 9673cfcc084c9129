#!/usr/bin/env bash
# Usage: check_test_stages.sh SOURCE_ROOT SCRATCH
#
# scripts/test.sh's stages and its arguments, on a scratch project: the real
# scripts/test.sh and scripts/build.sh, stand-ins for the installer and the
# format check, and tests as the real tree has them: one of the plain build
# alone, one in every configuration, a test program's case labelled tsan
# (a GoogleTest stand-in that CMake's discovery lists once it is built) and
# a fuzz test in the fuzz configuration. Each build marks its folder as
# built, each test its run. Arguments must build and run the stages that
# have a test they select and no other, also before a stage was ever built;
# a configure that fails must fail the run, with arguments or without; the
# script must work through a link to it from another working directory, and
# through a linked path to the checkout, whose real path it must use.
# SCRATCH is made afresh.
set -euo pipefail
source_root=$1
scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch/scripts" "$scratch/cmake" "$scratch/elsewhere/bin"
cp "$source_root/scripts/test.sh" "$source_root/scripts/build.sh" "$scratch/scripts/"
cp "$source_root/cmake/keep_warnings.sh" "$scratch/cmake/"
printf '#!/bin/sh\nexit 0\n' >"$scratch/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$scratch/scripts/format.sh"
cat >"$scratch/record.sh" <<'EOF'
#!/bin/sh
# record.sh NAME FOLDER: a test's run, with the leak checker's options it got.
printf '%s\n' "$LSAN_OPTIONS" >"$(dirname "$0")/ran/$1-$2"
EOF
cat >"$scratch/threads.sh" <<'EOF'
#!/bin/sh
# The test program: lists its one case as GoogleTest does, and runs it.
dir=$(dirname "$0")
case $1 in
  --gtest_list_tests) printf 'threads.\n  handoff\n' ;;
  --gtest_filter=*) exec "$dir/../record.sh" "${1#*=}" "$(basename "$dir")" ;;
esac
EOF
chmod +x "$scratch/scripts/install-deps.sh" "$scratch/scripts/format.sh" "$scratch/record.sh" \
  "$scratch/threads.sh"
cat >"$scratch/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(scratch NONE)
enable_testing()
include(GoogleTest)
get_filename_component(folder ${CMAKE_BINARY_DIR} NAME)
if(EXISTS ${CMAKE_SOURCE_DIR}/broken-${folder})
  message(FATAL_ERROR "${folder} does not configure")
endif()
# What scripts/build.sh builds: the default targets, or fuzz, or tsan_tests.
set(program ${CMAKE_BINARY_DIR}/test_threads.sh)
add_custom_command(OUTPUT ${program}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/threads.sh ${program}
  DEPENDS ${CMAKE_SOURCE_DIR}/threads.sh)
set(mark ${CMAKE_COMMAND} -E touch ${CMAKE_SOURCE_DIR}/built/${folder})
add_custom_target(everything ALL COMMAND ${mark} DEPENDS ${program})
add_custom_target(tsan_tests COMMAND ${mark} DEPENDS ${program})
add_custom_target(fuzz COMMAND ${mark})

add_executable(test_threads IMPORTED)
set_target_properties(test_threads PROPERTIES IMPORTED_LOCATION ${program})
gtest_discover_tests(test_threads DISCOVERY_MODE PRE_TEST PROPERTIES LABELS tsan)
macro(scratch_test name)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/record.sh ${name} ${folder})
endmacro()
scratch_test(everywhere)
if(NOT ORMIX_SANITIZE AND NOT ORMIX_TSAN)
  scratch_test(plain.only)
endif()
if(ORMIX_FUZZ)
  scratch_test(fuzz.target)
  set_tests_properties(fuzz.target PROPERTIES LABELS fuzz)
endif()
EOF

# names WORD...: the words sorted, blank-separated.
names() {
  printf '%s\n' "$@" | LC_ALL=C sort | xargs
}
failures=0
# expect STATUS BUILT RAN COMMAND...: runs COMMAND (scripts/test.sh with its
# arguments, the sanitizer and fuzz folders never built before) and wants its
# exit status STATUS (0, or 1 for any failure), exactly the build folders
# BUILT built and the tests RAN run (as TEST-FOLDER), blank-separated.
expect() {
  local want output status=0 got
  want="$1 | $(names $2) | $(names $3)"
  shift 3
  rm -rf "$scratch/built" "$scratch/ran" "$scratch/build-asan" "$scratch/build-tsan" "$scratch/build-fuzz"
  mkdir "$scratch/built" "$scratch/ran"
  output=$("$@" 2>&1) || status=1
  got="$status | $(names $(ls "$scratch/built")) | $(names $(ls "$scratch/ran"))"
  if [ "$got" != "$want" ]; then
    echo "FAILED: $*" >&2
    echo "  wanted: status | built | ran: $want" >&2
    echo "  got:                         $got" >&2
    printf '%s\n' "$output" | sed 's/^/  | /' >&2
    failures=$((failures + 1))
  fi
}
test=$scratch/scripts/test.sh
threads="threads.handoff-build threads.handoff-build-asan threads.handoff-build-tsan"
expect 0 build "plain.only-build" "$test" -R plain.only
expect 0 "build build-asan build-tsan" "$threads" "$test" -L tsan
expect 0 "build build-asan" "everywhere-build everywhere-build-asan" "$test" -R everywhere
expect 0 "build build-fuzz" "fuzz.target-build-fuzz" "$test" -L fuzz
expect 0 "build build-asan build-fuzz build-tsan" \
  "plain.only-build everywhere-build everywhere-build-asan fuzz.target-build-fuzz $threads" "$test"

# A stage whose folder does not configure fails the run, selected or not:
# the stages before it have run, none after it.
# broken FOLDER BUILT RAN [ARG...]: a failed run of scripts/test.sh with the
# ARGs, FOLDER broken, as expect wants it.
broken() {
  touch "$scratch/broken-$1"
  expect 1 "$2" "$3" "$test" "${@:4}"
  rm "$scratch/broken-$1"
}
broken build-fuzz build plain.only-build -R plain.only
broken build-fuzz build "plain.only-build everywhere-build threads.handoff-build"
broken build-tsan build plain.only-build -R plain.only
broken build-asan build plain.only-build -R plain.only

# Through a link to the script, from another working directory; and through
# a linked path to the checkout, which counts by its real path.
ln -s "$test" "$scratch/elsewhere/bin/test-link"
ln -s "$scratch" "$scratch/elsewhere/checkout"
expect 0 build plain.only-build sh -c 'cd "$1" && bin/test-link -R plain.only' sh "$scratch/elsewhere"
expect 0 build plain.only-build sh -c 'cd / && "$1/scripts/test.sh" -R plain.only' sh "$scratch/elsewhere/checkout"
real=$(cd -P -- "$scratch" && pwd -P)
if ! grep -qF "suppressions=\"$real/tests/lsan.supp\"" "$scratch/ran/plain.only-build"; then
  echo "FAILED: through a linked path, the checkout is not taken by its real path $real:" >&2
  cat "$scratch/ran/plain.only-build" >&2
  failures=$((failures + 1))
fi

if [ $failures -gt 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
rm -rf "$scratch"

#!/usr/bin/env bash
# Usage: check_fuzz_time.sh SOURCE_ROOT PYTHON SCRATCH
#
# Fuzz runs as long as the environment asks, on a scratch project: the real
# cmake/OrmixFuzz.cmake and tests/support/fuzz_timed.sh define two tests
# whose targets are stand-ins for libFuzzer programs (they take its
# options), one that ends just after its time as libFuzzer does and one that
# hangs, with a grace of 1 s. Run by the real ctest, the first passes with a
# time longer than ctest's --timeout, the second fails as hung soon after its
# time, and ctest's own limit for the tests lies beyond the longest time the
# wrapper lets through. Ctrl+C, or a signal to the wrapper alone, ends the
# hung target with its test. SCRATCH is made afresh.
set -euo pipefail
source_root=$1
python=$2
scratch=$3

rm -rf "$scratch"
mkdir -p "$scratch/cmake" "$scratch/tests/support"
cp "$source_root/cmake/OrmixFuzz.cmake" "$scratch/cmake/"
cp "$source_root/tests/support/fuzz_timed.sh" "$scratch/tests/support/"
cat >"$scratch/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(scratch NONE)
enable_testing()
include(cmake/OrmixFuzz.cmake)
foreach(name clean hang)
  add_executable(fuzz_${name} IMPORTED)
  set_target_properties(fuzz_${name} PROPERTIES IMPORTED_LOCATION ${CMAKE_SOURCE_DIR}/${name}.sh)
  ormix_fuzz_test(${name} -max_len=8)
endforeach()
EOF
# The clean target keeps its options and ends half a second after its time.
cat >"$scratch/clean.sh" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >"$(dirname "$0")/clean.args"
for arg; do
  case $arg in -max_total_time=*) seconds=${arg#*=} ;; esac
done
sleep "$seconds"
sleep 0.5
EOF
# The hung target says where it runs: its own process and its parent's.
printf '#!/bin/sh\necho $$ $PPID >"$(dirname "$0")/hang.pids"\nexec sleep 1000\n' >"$scratch/hang.sh"
chmod +x "$scratch/clean.sh" "$scratch/hang.sh"

# run COMMAND...: runs it, showing what it printed only when it fails.
run() {
  local output
  if ! output=$("$@" 2>&1); then
    printf '%s\n' "$output" >&2
    exit 1
  fi
}
build=$scratch/build
run cmake -S "$scratch" -B "$build" -G Ninja -DORMIX_FUZZ_GRACE=1
failures=0
fail() {
  echo "FAILED: $1" >&2
  [ -z "${2:-}" ] || printf '%s\n' "$2" >&2
  failures=$((failures + 1))
}

# A clean run longer than a ctest limit given on the command line runs to
# its end, with the environment's time. (The coreutils timeout only keeps
# this check from hanging.)
if ! output=$(ORMIX_FUZZ_SECONDS=2 timeout 120 ctest --test-dir "$build" -R fuzz.clean --timeout 1 \
  --output-on-failure 2>&1); then
  fail "a clean 2 s run failed under 'ctest --timeout 1'" "$output"
elif ! grep -qx -- -max_total_time=2 "$scratch/clean.args" || ! grep -qx -- -max_len=8 "$scratch/clean.args"; then
  fail "the target did not get ORMIX_FUZZ_SECONDS and its own options" "$(cat "$scratch/clean.args")"
fi

# A target that goes on past its time and the grace is stopped, and fails.
if output=$(ORMIX_FUZZ_SECONDS=1 timeout 120 ctest --test-dir "$build" -R fuzz.hang --output-on-failure 2>&1); then
  fail "a hung target passed" "$output"
elif ! grep -q 'hang.sh was still running 1 s after its 1 s: stopped as hung' <<<"$output"; then
  fail "a hung target failed without saying it was stopped" "$output"
fi

# alive PID: whether the process PID runs (a zombie does not).
alive() {
  local state
  state=$(ps -o stat= -p "$1") && [[ $state != Z* ]]
}

# A run of an hour ends within seconds, target and all, when SIGNAL reaches
# WHOM: the process group of ctest (a terminal's foreground job, SIGINT at
# its default), as Ctrl+C does, or the wrapper alone, as a runner's cancel.
for row in "INT group" "TERM wrapper"; do
  read -r signal whom <<<"$row"
  rm -f "$scratch/hang.pids"
  ORMIX_FUZZ_SECONDS=3600 setsid env --default-signal=INT ctest --test-dir "$build" -R fuzz.hang \
    >/dev/null 2>&1 &
  group=$!
  tries=0
  until [ -s "$scratch/hang.pids" ] || [ $tries -ge 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  read -r target timer <"$scratch/hang.pids"
  wrapper=$(ps -o ppid= -p "$timer")
  case $whom in
    group) kill -s "$signal" -- -"$group" ;;
    wrapper) kill -s "$signal" $wrapper ;;
  esac
  tries=0
  while { alive "$target" || alive "$timer" || alive $wrapper || alive "$group"; } && [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  left=
  for pid in "$target" "$timer" $wrapper "$group"; do
    if alive "$pid"; then
      left+=" $(ps -o pid=,args= -p "$pid")"
      kill -KILL "$pid"
    fi
  done
  wait "$group" || true
  [ -z "$left" ] || fail "SIG$signal to the $whom left running 5 s later:$left"
done

# The wrapper takes times up to libFuzzer's largest (an int; more would wrap
# around to no limit), and ctest's own limit, which no `ctest --timeout`
# overrides, lies beyond the longest run that allows: the time, the grace
# and the 10 s a stopped target has before it is killed.
largest=2147483647
for seconds in 0 1.5 $((largest + 1)) 99999999999; do
  if output=$(ORMIX_FUZZ_SECONDS=$seconds "$scratch/tests/support/fuzz_timed.sh" 60 1 echo 2>&1); then
    fail "ORMIX_FUZZ_SECONDS=$seconds was taken" "$output"
  fi
done
output=$(ORMIX_FUZZ_SECONDS=$largest "$scratch/tests/support/fuzz_timed.sh" 60 1 echo 2>&1) || true
[ "$output" = "-max_total_time=$largest" ] || fail "ORMIX_FUZZ_SECONDS=$largest was not taken" "$output"
limits=$(ctest --test-dir "$build" --show-only=json-v1 | "$python" -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    limit = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
    print(test["name"], limit[0] if limit else "none")')
while read -r name limit; do
  if [ "$limit" = none ] || ! "$python" -c "import sys; sys.exit(not $limit > $largest + 1 + 10)"; then
    fail "$name: ctest's limit $limit cuts short a run of $largest s (grace 1 s)"
  fi
done <<<"$limits"

if [ $failures -gt 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
rm -rf "$scratch"

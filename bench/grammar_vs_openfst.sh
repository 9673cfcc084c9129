#!/usr/bin/env bash
# Runs the grammar compiler and OpenFst's command-line tools on the same
# inputs, checks that both minimal automata have the same number of states,
# and prints our time divided by OpenFst's.
#
#   bench/grammar_vs_openfst.sh [INPUT...]
#
# An INPUT is "sequences:N" (N random command sequences, vocabulary 5,000,
# lengths 1 to 6) or "epsilon:N" (N nested optional and alternative rules
# joined by empty moves). Default: sequences at 10^3 to 10^6 and epsilon at
# 10^2 to 10^4. The build directory is $ORMIX_BENCH_DIR (default
# build-bench); OpenFst's tools come from Debian's libfst-tools, installed
# here when missing.
#
# Times: ours is the best of three calls of the entry point (om_dfa_minimize_strings
# or om_dfa_minimize_pyobject: reading the Python input, minimising, writing
# the result dictionary). OpenFst's is the best of three runs of
# fstrmepsilon | fstdeterminize | fstminimize on the compiled binary
# automaton (one run at 10^6 and above); fstcompile (parsing the text form) is shown apart and left out
# of the ratio, as building the Python input is left out of ours.
set -euo pipefail
unset CDPATH
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
build=${ORMIX_BENCH_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" libfst-tools

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_grammar_peer >/dev/null
peer=$build/bench/bench_grammar_peer

if [ $# -eq 0 ]; then
  set -- sequences:1000 sequences:10000 sequences:100000 sequences:1000000 \
         epsilon:100 epsilon:1000 epsilon:10000
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

status=0
printf '%-18s %10s %10s %10s %12s %12s %8s\n' input states fst_states ours_s fstcompile_s openfst_s ratio
for input in "$@"; do
  kind=${input%%:*}
  count=${input##*:}
  read -r ours states < <("$peer" "$kind" "$count" "$work")

  t0=$(now)
  fstcompile --acceptor "$work/input.txt" "$work/input.fst"
  compile=$(elapsed "$t0" "$(now)")

  # One run of OpenFst at a million sequences takes minutes.
  runs=3
  [ "$count" -lt 1000000 ] || runs=1
  best=
  for ((run = 0; run < runs; run++)); do
    t0=$(now)
    fstrmepsilon "$work/input.fst" | fstdeterminize | fstminimize >"$work/minimal.fst"
    t=$(elapsed "$t0" "$(now)")
    if [ -z "$best" ] || less "$t" "$best"; then best=$t; fi
  done
  fst_states=$(fstinfo "$work/minimal.fst" | awk '/^# of states/ {print $NF}')

  ratio=$(awk -v a="$ours" -v b="$best" 'BEGIN { print a / b }')
  printf '%-18s %10s %10s %10.3f %12.3f %12.3f %8.3f\n' "$input" "$states" "$fst_states" \
    "$ours" "$compile" "$best" "$ratio"
  if [ "$states" != "$fst_states" ]; then
    echo "  state counts differ for $input" >&2
    status=1
  fi
done
exit $status

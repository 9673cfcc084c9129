#!/usr/bin/env bash
# Builds the benchmarks (optimised, no tests) and runs them all, or those
# whose names are given: scripts/bench.sh grammar derivative
set -euo pipefail
unset CDPATH
root=$(cd -P -- "$(dirname -- "$(readlink -f -- "$0")")/.." && pwd -P)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" bench
cd "$root/build-bench/bench"
if [ $# -eq 0 ]; then
  # The peer programs are driven by the bench/*_peer*.sh comparison scripts.
  set -- $(ls bench_* | sed 's/^bench_//' | grep -v -e '_peer$' -e '_peers$')
fi
for name in "$@"; do
  echo "== $name"
  "./bench_$name"
done

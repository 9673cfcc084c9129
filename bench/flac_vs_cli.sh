#!/usr/bin/env bash
# Runs our FLAC encoders beside the flac command line on the same 16-bit PCM
# (600 s of 48 kHz mono synthetic audio) at levels 0, 5 and 8, after
# checking that every output decodes to the same samples. Prints MB/s, our
# time divided by the command line's and both sizes. Installs the command
# line (Debian's flac, a benchmark-only peer) when missing.
# Usage: bench/flac_vs_cli.sh [google-benchmark flags...]
# ORMIX_FLAC_BENCH_SECONDS shortens or lengthens the audio.
set -euo pipefail
unset CDPATH
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
build=${ORMIX_BENCH_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" flac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_flac -j 2
exec "$build/bench/bench_flac" "$@"

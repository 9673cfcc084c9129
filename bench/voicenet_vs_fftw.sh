#!/usr/bin/env bash
# Times the voice network per block and its real FFT beside FFTW's
# single-precision real transform, printing our time divided by FFTW's.
# Installs libfftw3-dev first when it is missing (FFTW is a benchmark peer
# only; nothing else in the build uses it).
# Usage: bench/voicenet_vs_fftw.sh [google-benchmark flags...]
set -euo pipefail
unset CDPATH
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
build=${ORMIX_BENCH_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" libfftw3-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_voicenet -j 2
exec "$build/bench/bench_voicenet" "$@"

#!/usr/bin/env bash
# Times the matrix library's periphery beside OpenCV's counterparts and the
# bandwidth floor, after checking our results against OpenCV's where both
# define the same result. Installs libopencv-dev first when it is missing
# (OpenCV is a benchmark peer only; nothing else in the build uses it).
# Usage: bench/imaging_periphery_vs_opencv.sh [google-benchmark flags...]
set -euo pipefail
unset CDPATH
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
build=${ORMIX_BENCH_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" libopencv-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_imaging_periphery -j 2
exec "$build/bench/bench_imaging_periphery" "$@"

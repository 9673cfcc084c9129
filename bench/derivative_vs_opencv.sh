#!/usr/bin/env bash
# Times the 3x3 Sobel of the derivative filter beside OpenCV's cv::Sobel and
# the bandwidth floor, after checking that our results equal OpenCV's 16-bit
# ones bit for bit. Installs libopencv-dev first when it is missing (OpenCV
# is a benchmark peer only; nothing else in the build uses it).
# Usage: bench/derivative_vs_opencv.sh [google-benchmark flags...]
set -euo pipefail
unset CDPATH
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
build=${ORMIX_BENCH_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" libopencv-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_derivative -j 2
exec "$build/bench/bench_derivative" "$@"

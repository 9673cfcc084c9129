#!/usr/bin/env bash
# The text detector beside OpenCV's stroke-width text detection and
# Tesseract's layout analysis: time on the three benchmark screens (ours
# divided by theirs) and word recall and precision of each on the rendered
# corpus. Installs the peers first when they are missing (they are benchmark
# peers only; nothing else in the build uses them). Everything runs on one
# thread. ORMIX_SWT_CORPUS=full measures quality on the full corpus.
# Usage: bench/textdetect_peers.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORMIX_BENCH_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" libopencv-contrib-dev libtesseract-dev tesseract-ocr-eng

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_textdetect_peers -j 2
export OMP_THREAD_LIMIT=1 QT_QPA_PLATFORM=offscreen
exec "$build/bench/bench_textdetect_peers"

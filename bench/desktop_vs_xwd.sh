#!/usr/bin/env bash
# Times screen_capture of a 1920 x 1080 screen beside the bare Qt grab of the
# same rectangle and beside `xwd -root -silent`, on a private X server, and
# prints the ratios. Installs x11-apps (xwd) first when it is missing.
# Usage: bench/desktop_vs_xwd.sh [google-benchmark flags...]
set -euo pipefail
unset CDPATH
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
build=${ORMIX_BENCH_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" x11-apps

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_desktop -j 2
exec "$root/scripts/with-xvfb.sh" -s 1920x1080x24 -- "$build/bench/bench_desktop" "$@"

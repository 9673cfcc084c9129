#!/usr/bin/env bash
# The text detector beside OpenCV's stroke-width text detection, Tesseract's
# layout analysis and the detector as it was before its speed-up ("today's",
# built here once from that commit into a shared library): time and peak
# memory (heap blocks and anonymous mappings) on the three benchmark screens
# at 1080p and 4K, and word recall and
# precision of each peer on the rendered corpus. Installs the peers first
# when they are missing (they are benchmark peers only; nothing else in the
# build uses them). Everything runs on one thread; pin it to one core for
# steadier figures (taskset -c 2 bench/textdetect_peers.sh).
# ORMIX_SWT_CORPUS=full measures quality on the full corpus.
# Usage: bench/textdetect_peers.sh
set -euo pipefail
unset CDPATH
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
build=${ORMIX_BENCH_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" libopencv-dev libopencv-contrib-dev libtesseract-dev tesseract-ocr-eng

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_textdetect_peers -j 2

# Today's detector: the imaging and detector sources of the last commit
# before the speed-up, built with the Release flags into one library.
today_commit=6c557e4
today=$build/swt-today
if [ ! -f "$today/libswt_today.so" ] || [ "$(cat "$today/commit" 2>/dev/null)" != "$today_commit" ]; then
  rm -rf "$today"
  mkdir -p "$today/src" "$today/obj"
  git -C "$root" archive "$today_commit" textdetect imaging include | tar -x -C "$today/src"
  (cd "$today/src" && ls textdetect/*.cpp imaging/*.cpp) |
    xargs -P 4 -I{} sh -c 'g++ -std=c++17 -O3 -DNDEBUG -fPIC -fvisibility=hidden -ffp-contract=off \
      -I"$1/include" -I"$1/imaging" -I"$1/textdetect" -c "$1/$2" -o "$3/$(echo "$2" | tr / _).o"' \
      sh "$today/src" {} "$today/obj"
  g++ -shared "$today"/obj/*.o -o "$today/libswt_today.so"
  echo "$today_commit" > "$today/commit"
fi

export OMP_THREAD_LIMIT=1 QT_QPA_PLATFORM=offscreen ORMIX_SWT_TODAY=$today/libswt_today.so
exec "$build/bench/bench_textdetect_peers"

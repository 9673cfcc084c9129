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
packages=(libopencv-contrib-dev libtesseract-dev tesseract-ocr-eng)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  echo "Installing ${missing[*]} (benchmark peers)"
  if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIX_TESTS=OFF -DORMIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_textdetect_peers -j 2
export OMP_THREAD_LIMIT=1 QT_QPA_PLATFORM=offscreen
exec "$build/bench/bench_textdetect_peers"

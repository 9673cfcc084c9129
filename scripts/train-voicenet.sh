#!/usr/bin/env bash
# Usage: scripts/train-voicenet.sh
# Makes the voice network's built-in weights from nothing but Debian
# packages and seeds: mixtures of synthetic speech and noise, the real
# detector's block sequences (voicenet_dump --vad), training in torch,
# evaluation against the WebRTC-only segmenter, export. Writes only
# audio/voicenet_weights.cpp, tests/audio/voicenet_recorded.txt and
# audio/train/report.md into the repository; everything else goes to the
# scratch folder ($ORMIX_TRAIN_DIR, default build-train/, ignored by git).
# Each stage leaves a mark there and is skipped when run again: remove the
# folder to start from clean. Sizes: ORMIX_TRAIN_MINUTES (training
# mixtures, one minute each, default 240), ORMIX_TRAIN48_MINUTES (more of
# them at 48 kHz only, default 60), ORMIX_TRAIN_JOBS (default 2).
# CI never runs this.
set -euo pipefail
unset CDPATH
root=$(cd -P -- "$(dirname -- "$(readlink -f -- "$0")")/.." && pwd -P)
dir=${ORMIX_TRAIN_DIR:-$root/build-train}
mkdir -p "$dir/marks"
export ORMIX_TRAIN_DIR=$dir
py=/usr/bin/python3
train=$root/audio/train
times=$dir/times.log

"$root/scripts/install-deps.sh" espeak-ng sox python3-numpy python3-torch festival festvox-us-slt-hts \
  festvox-kallpc16k flite wamerican ktuberling-data vorbis-tools alsa-utils sound-theme-freedesktop \
  clang-format

# stage NAME COMMAND...: runs once, timing it.
stage() {
  local name=$1; shift
  [ -e "$dir/marks/$name" ] && return 0
  local start=$SECONDS
  echo "== $name ($(date -u +%H:%M:%S))"
  (cd "$train" && "$@")
  echo "$name $((SECONDS - start)) s" >> "$times"
  touch "$dir/marks/$name"
}

build=$dir/build
stage build bash -c "cmake -S '$root' -B '$build' -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build '$build' -j 2 --target voicenet_dump voicenet_test_signals"
tool=$build/tools/voicenet_dump

stage data $py data.py
stage placeholder $py -c "from model import placeholder_values; placeholder_values().tofile('$dir/placeholder.bin')"
stage dump-placeholder $py dump.py "$tool" p0 train --model "$dir/placeholder.bin" --mode-per-file
stage train-first bash -c "set -o pipefail; $py train.py '$dir/m1.pt' p0 --epochs ${ORMIX_TRAIN_EPOCHS1:-20} --qat 0 | tee '$dir/train-first.log'"
stage dump-first $py dump.py "$tool" p1 train --model "$dir/m1.bin" --mode-per-file
stage train-final bash -c "set -o pipefail; $py train.py '$dir/final.pt' p0,p1 --init '$dir/m1.pt' --epochs ${ORMIX_TRAIN_EPOCHS2:-40} --qat 8 | tee '$dir/train-final.log'"

sets=valid,synth,real,noise
stage eval-net $py dump.py "$tool" net $sets --model "$dir/final.bin"
for m in 0 1 2 3; do
  stage eval-webrtc$m $py dump.py "$tool" webrtc$m $sets --webrtc --mode $m
done
stage eval-alone $py dump.py "$tool" alone $sets --model "$dir/final.bin"
stage evaluate $py evaluate.py "$dir/metrics.json"
stage export $py export.py "$dir/final.pt" "$dir/metrics.json" "$build"

# ORMIX_TRAIN_STATUS (a line under the report's title) and
# ORMIX_TRAIN_REPRO_NOTE (its reproducibility section) are written as given.
repro=${ORMIX_TRAIN_REPRO_NOTE:-"Not verified in this run: a second run of the recipe from a clean scratch folder has not been compared."}
cat "$dir/train-first.log" "$dir/train-final.log" "$times" > "$dir/log.txt"
(cd "$train" && $py report.py "$dir/metrics.json" "$dir/log.txt" "$repro")
echo "done: audio/voicenet_weights.cpp, tests/audio/voicenet_recorded.txt, audio/train/report.md"

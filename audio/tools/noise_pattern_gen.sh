#!/usr/bin/env bash
# Regenerates audio/noise_pattern_data.cpp, the noise detector's stored
# pattern, with audio/tools/noise_pattern_gen. CI never runs this: the
# generated file is committed. Needs nothing beyond the build's own
# packages.
# Usage: audio/tools/noise_pattern_gen.sh [BUILD-DIR]
set -euo pipefail
unset CDPATH
root=$(cd -- "$(dirname -- "$0")/../.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target noise_pattern_gen -j 3
fft=$(dpkg-query -W -f='${Version}' libkissfft-dev)
"$build/bin/noise_pattern_gen" "$root/audio/noise_pattern_data.cpp" "$fft"

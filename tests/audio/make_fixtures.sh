#!/usr/bin/env bash
# Usage: make_fixtures.sh OUTDIR
# Speech fixtures for the voice detector, made at test time: one spoken
# phrase (espeak-ng, fixed voice, speed and pitch) resampled by sox to 16000
# and 48000 Hz mono, with 2 s of digital silence on each side (no dither, so
# the silence is exact zeros). Writes phrase_RATE.wav (16-bit PCM) and
# phrase_RATE.f32 (the same samples as raw 32-bit float, for a capture
# device that reads a file).
set -euo pipefail
out=$1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v en-us -s 150 -p 50 -a 120 -w "$tmp/phrase.wav" \
  "Open the settings window and scroll down to the second page"
for rate in 16000 48000; do
  sox -D "$tmp/phrase.wav" -c 1 -b 16 "$out/phrase_$rate.wav" rate -h "$rate" pad 2 2
  sox -D "$out/phrase_$rate.wav" -t raw -e floating-point -b 32 -L "$out/phrase_$rate.f32"
done

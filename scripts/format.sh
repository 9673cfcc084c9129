#!/usr/bin/env bash
# Usage: scripts/format.sh [--check]
# Formats every C and C++ source that git tracks (outside a git checkout:
# every one outside the build folders) with Debian's clang-format 14 and the
# repository's .clang-format, in place. With --check it changes nothing: it
# lists the files whose layout differs and exits 1 when there is any.
# Generated sources stay as their generators write them, and Python is not
# formatted.
set -euo pipefail
unset CDPATH
root=$(cd -P -- "$(dirname -- "$(readlink -f -- "$0")")/.." && pwd -P)
cd "$root"

# One version only: another clang-format lays out the same code differently.
format=clang-format-14

# Written by audio/train/export.py (scripts/train-voicenet.sh) and by
# audio/tools/noise_pattern_gen; regenerating them must not show a diff.
generated=(
  audio/voicenet_weights.cpp
  audio/noise_pattern_data.cpp
)

case "${1:-}" in
  "") check=0 ;;
  --check) check=1 ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
if ! command -v "$format" >/dev/null; then
  echo "$format is missing (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

patterns=('*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- "${patterns[@]}"
  else
    # An exported tree without git: every source outside the build folders.
    local names=()
    for p in "${patterns[@]}"; do names+=(-o -name "$p"); done
    find . \( -path ./.git -o -path ./build -o -path './build-*' \) -prune -o \
      -type f \( "${names[@]:1}" \) -print0 | sed -z 's|^\./||' | sort -z
  fi
}

files=()
while IFS= read -r -d '' f; do
  skip=0
  for g in "${generated[@]}"; do [ "$f" = "$g" ] && skip=1; done
  # A tracked file deleted in the working tree has nothing to format.
  [ $skip -eq 0 ] && [ -f "$f" ] && files+=("$f")
done < <(sources)
[ ${#files[@]} -eq 0 ] && exit 0

if [ $check -eq 0 ]; then
  "$format" -i "${files[@]}"
  exit 0
fi

# One process for all files; each misformatted file is reported once, at its
# first difference, as "FILE:LINE:COLUMN: error: code should be clang-formatted".
status=0
report=$("$format" --dry-run --Werror --ferror-limit=1 "${files[@]}" 2>&1) || status=$?
bad=$(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "These files are not formatted (scripts/format.sh fixes them):"
  printf '%s\n' "$bad" | sed 's/^/  /'
  exit 1
fi
if [ $status -ne 0 ]; then
  # clang-format failed for another reason: show what it said.
  printf '%s\n' "$report" >&2
  exit 1
fi
echo "format: ${#files[@]} files checked"

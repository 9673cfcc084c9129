#!/usr/bin/env bash
# Usage: check_exports.sh LIBRARY ALLOW-LIST
# Fails, naming them, when the library defines dynamic symbols outside the list.
set -euo pipefail
lib=$1 allow=$2
patterns=$(grep -v -e '^#' -e '^$' "$allow")
# "A" entries are the version node, not code or data.
symbols=$(nm -D --defined-only -C "$lib" | awk '$2 != "A" { $1 = ""; $2 = ""; sub(/^  /, ""); print }')
leaks=$(printf '%s\n' "$symbols" | grep -v -E -f <(printf '%s\n' "$patterns") | grep -v '^$' || true)
if [ -n "$leaks" ]; then
  echo "libormix exports symbols outside its interface:"
  printf '%s\n' "$leaks" | sed 's/^/  /'
  exit 1
fi
echo "$(printf '%s\n' "$symbols" | grep -c . || true) exported symbols, all in the interface"

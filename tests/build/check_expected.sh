#!/usr/bin/env bash
# Usage: check_expected.sh LIBRARY EXPECTED-LIST
# Fails, naming them, when the library's dynamic table lacks a listed name.
set -euo pipefail
lib=$1 expected=$2
defined=$(nm -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sort -u)
missing=$(grep -v -e '^#' -e '^$' "$expected" | sort -u | comm -23 - <(printf '%s\n' "$defined"))
if [ -n "$missing" ]; then
  echo "libormix lacks exports the scripts call by name:"
  printf '%s\n' "$missing" | sed 's/^/  /'
  exit 1
fi
echo "$(grep -c -v -e '^#' -e '^$' "$expected") expected exports present"

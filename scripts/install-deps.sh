#!/usr/bin/env bash
# Installs every Debian package listed in scripts/deps.txt that is not yet
# installed, or, given package names, those (the benchmark scripts install
# their peers this way). Safe to run again: it does nothing when all are present.
set -euo pipefail
unset CDPATH
here=$(cd -- "$(dirname -- "$0")" && pwd)

if [ $# -eq 0 ]; then
  set -- $(sed -e 's/#.*//' "$here/deps.txt")
fi
# The packages named that are not installed, in "missing".
find_missing() {
  missing=()
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
}
find_missing "$@"
[ ${#missing[@]} -eq 0 ] && exit 0

# Starts at once after the list changed would all run the package manager,
# and all but one would fail on its lock: one installs, the others wait for
# it and then install what is still missing, if anything.
exec {installing}<"$here/install-deps.sh"
if ! flock -n "$installing"; then
  echo "Waiting for another installation of packages to end..." >&2
  flock "$installing"
  find_missing "${missing[@]}"
  [ ${#missing[@]} -eq 0 ] && exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

echo "Installing: ${missing[*]}"
# A fresh machine has no package lists yet: update once when a package is unknown.
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs every Debian package listed in scripts/deps.txt that is not yet
# installed, or, given package names, those (the benchmark scripts install
# their peers this way). Safe to run again: it does nothing when all are present.
set -euo pipefail
unset CDPATH
here=$(cd -P -- "$(dirname -- "$(readlink -f -- "$0")")" && pwd -P)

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

# Any other use of the package manager (another checkout's installation, an
# update running in the background) holds its lock: wait for it, up to half
# an hour, rather than fail. apt says what it waits for while it does.
lock_wait=1800
apt_install() {
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=$lock_wait install -y --no-install-recommends "${missing[@]}"
}
# apt-get update has no such wait: while another update holds the lock of the
# package lists it fails at once (its error names the lock in any language),
# and is tried again every second, for as long.
apt_update() {
  local errors waited=0
  until errors=$("${sudo[@]}" apt-get update 2>&1 >&3); do
    if ! grep -q 'lists/lock' <<<"$errors" || [ $waited -ge $lock_wait ]; then
      printf '%s\n' "$errors" >&2
      return 1
    fi
    [ $waited -gt 0 ] || echo "Waiting for another update of the package lists to end..." >&2
    sleep 1
    waited=$((waited + 1))
  done 3>&1
  [ -z "$errors" ] || printf '%s\n' "$errors" >&2
}

echo "Installing: ${missing[*]}"
# A fresh machine has no package lists yet: update once when a package is unknown.
if ! apt_install; then
  apt_update
  apt_install
fi

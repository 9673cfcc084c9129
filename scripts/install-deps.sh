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
# update running in the background) holds one of its locks: wait for it, up
# to half an hour, rather than fail. apt-get waits for dpkg's locks itself,
# saying so, but not for those of the package lists and of the download
# cache: while another program holds one of those, the script says so once
# and waits. Any other failure ends the run with apt's own message.
lock_wait=1800
eval "$(apt-config shell lists Dir::State::Lists/d archives Dir::Cache::Archives/d)"
# held FILE: whether a program holds a lock on FILE as apt locks (fcntl),
# which the kernel lists by the file's device and inode.
held() {
  local id
  id=$(stat -L -c '%Hd %Ld %i' -- "$1" 2>/dev/null) || return 1
  grep -q " $(printf '%02x:%02x:%s' $id) " /proc/locks
}
# wait_for_lock FILE TEXT
wait_for_lock() {
  local waited=0
  while held "$1" && [ $waited -lt $lock_wait ]; do
    [ $waited -gt 0 ] || echo "$2" >&2
    sleep 1
    waited=$((waited + 1))
  done
}
apt_install() {
  wait_for_lock "${archives}lock" "Waiting for another download of packages to end..."
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=$lock_wait install -y --no-install-recommends "${missing[@]}"
}
apt_update() {
  wait_for_lock "${lists}lock" "Waiting for another update of the package lists to end..."
  "${sudo[@]}" apt-get update
}

echo "Installing: ${missing[*]}"
# A fresh machine has no package lists yet: update once when a package is unknown.
if ! apt_install; then
  apt_update
  apt_install
fi

#!/usr/bin/env bash
# Usage: check_apt_lock.sh SOURCE_ROOT PYTHON SCRATCH
#
# scripts/install-deps.sh while another use of the package manager holds its
# locks: a scratch copy of the real script, reached through a link from
# another working directory, installs what its deps.txt lists (a package that
# does not exist) with the real apt-get, whose configuration (APT_CONFIG)
# points every state, cache and lock at SCRATCH and lists no sources, so no
# real package or lock is touched and updating needs no network. A holder
# takes the download cache's lock, apt's frontend lock and the lists' lock
# first, as a background download, another installation and another update
# would. The script must wait for each in turn, saying so, failing on the
# unknown package before updating and once more after it: never on a lock.
# A lock that apt cannot open is no other program's: then the script fails
# at once, with apt's own message. Runs as root only: for anyone else the
# script runs apt-get through sudo, which would not pass APT_CONFIG on.
# SCRATCH is made afresh.
set -euo pipefail
source_root=$1
python=$2
scratch=$3

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: not root, so scripts/install-deps.sh would run apt-get through sudo"
  exit 77
fi
rm -rf "$scratch"
apt=$scratch/apt
mkdir -p "$scratch/scripts" "$scratch/elsewhere/bin" "$apt/dpkg" "$apt/state" "$apt/lists/partial" \
  "$apt/cache/archives/partial" "$apt/sources.list.d"
cp "$source_root/scripts/install-deps.sh" "$scratch/scripts/"
echo ormix-test-no-such-package >"$scratch/scripts/deps.txt"
ln -s "$scratch/scripts/install-deps.sh" "$scratch/elsewhere/bin/install-deps"
: >"$apt/dpkg/status"
: >"$apt/sources.list"
cat >"$apt/apt.conf" <<EOF
Dir::State "$apt/state/";
Dir::State::status "$apt/dpkg/status";
Dir::State::Lists "$apt/lists/";
Dir::Cache "$apt/cache/";
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/sources.list.d/";
EOF

# The holder locks as apt does (fcntl), and lets go of a lock when its name
# comes on its input; of all when its input ends.
coproc holder {
  exec "$python" -c '
import fcntl, sys
locks = {name: open(path, "w") for name, path in zip(("archives", "frontend", "lists"), sys.argv[1:])}
for lock in locks.values():
    fcntl.lockf(lock, fcntl.LOCK_EX)
print("held", flush=True)
for line in sys.stdin:
    locks.pop(line.strip()).close()
' "$apt/cache/archives/lock" "$apt/dpkg/lock-frontend" "$apt/lists/lock"
}
read -r _ <&"${holder[0]}"

log=$scratch/log
(cd "$scratch/elsewhere" && APT_CONFIG=$apt/apt.conf LC_ALL=C bin/install-deps) >"$log" 2>&1 &
installer=$!
# Whatever happens, the holder ends (its locks with it) and the installer then ends too.
trap 'kill "$holder_PID" 2>/dev/null || true; wait "$installer" 2>/dev/null || true' EXIT

# wait_for TEXT: until the installer has said TEXT (60 s at most); fails
# when it ends or does not say it.
wait_for() {
  local tries=0
  until grep -q "$1" "$log"; do
    if ! kill -0 "$installer" 2>/dev/null || [ $tries -ge 600 ]; then
      grep -q "$1" "$log" && return
      echo "FAILED: scripts/install-deps.sh did not say '$1':" >&2
      sed 's/^/  | /' "$log" >&2
      exit 1
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
}
wait_for "Waiting for another download of packages to end"
echo archives >&"${holder[1]}"
wait_for "Waiting for cache lock: .*lock-frontend"
echo frontend >&"${holder[1]}"
wait_for "Waiting for another update of the package lists"
echo lists >&"${holder[1]}"
status=0
wait "$installer" || status=$?
if [ $status -eq 0 ] || [ "$(grep -c '^E: Unable to locate package ormix-test-no-such-package' "$log")" -ne 2 ] \
  || grep -q '^E: Could not get lock' "$log"; then
  echo "FAILED: scripts/install-deps.sh (status $status) did not fail on the unknown package alone, before and after updating:" >&2
  sed 's/^/  | /' "$log" >&2
  exit 1
fi

# The lists' lock a folder, which apt cannot open: the script fails on it at
# once, with apt's message, not as if another update held it.
rm "$apt/lists/lock"
mkdir "$apt/lists/lock"
status=0
(cd "$scratch/elsewhere" && APT_CONFIG=$apt/apt.conf LC_ALL=C timeout 60 bin/install-deps) >"$log" 2>&1 ||
  status=$?
if [ $status -ne 100 ] || ! grep -q "^E: Could not open lock file $apt/lists/lock" "$log" ||
  grep -q Waiting "$log"; then
  echo "FAILED: scripts/install-deps.sh (status $status) did not fail at once on a lock apt cannot open:" >&2
  sed 's/^/  | /' "$log" >&2
  exit 1
fi
rm -rf "$scratch"

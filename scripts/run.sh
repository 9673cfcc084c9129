#!/usr/bin/env bash
# Usage: scripts/run.sh [--scripts DIR] [ARGS...]
#
# Checks for a display, installs what is missing, builds what running needs
# (the target ormix_program: the program, the library and the program
# folder's files) and runs ormix_console with DIR/loader.py and DIR/init.py
# (examples/init.py when DIR has none; DIR is examples/ when none is given)
# compiled into a program folder of their own, together with the modules
# beside them, which the scripts can import (scripts/program_folder.py).
# Each scripts folder has its own, build/own-scripts/NAME (NAME from DIR's
# path), made afresh beside the one before at each start from the build's
# program and library, while no build writes them: runs of several folders,
# or of one folder again, can go on side by side, each with its scripts as
# they were when it started, and a build can go on meanwhile. Starts at
# once wait for one another's builds (scripts/build.sh serialises the builds
# of a folder). ARGS go to ormix_console (the scripts see them in sys.argv;
# "-t" ends a failed start). The build never fails on a compiler warning.
set -euo pipefail
unset CDPATH
# The checkout's real path, also when this script is called through a link
# (scripts/build.sh takes the same, so no path recompiles what another built).
root=$(cd -P -- "$(dirname -- "$(readlink -f -- "$0")")/.." && pwd -P)

scripts_dir=
if [ "${1:-}" = --scripts ]; then
  if [ $# -lt 2 ] || [ ! -f "$2/loader.py" ]; then
    echo "usage: scripts/run.sh [--scripts DIR] [ARGS...]; DIR holds loader.py (and init.py)" >&2
    exit 2
  fi
  # DIR's real path. A relative DIR is given a "./", so that "-" or "-d" is
  # a folder's name and not an option or the previous folder; the "x" keeps
  # a newline at the end of the name.
  case $2 in
    /*) scripts_dir=$2 ;;
    *) scripts_dir=./$2 ;;
  esac
  scripts_dir=$(cd -P -- "$scripts_dir" && pwd -P && echo x)
  scripts_dir=${scripts_dir%$'\n'x}
  shift 2
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Where the program keeps its settings: a relative XDG_CONFIG_HOME counts
  # as unset. The paths are quoted for the shell the lines are pasted into
  # (as $'...' when they hold a newline, which would end a comment).
  config_home=${XDG_CONFIG_HOME:-}
  case $config_home in
    /*) ;;
    *) config_home=$HOME/.config ;;
  esac
  folder=$config_home/Ormix
  conf=$folder/Ormix.conf
  if grep -Eq '^IAgreeToEULAVersion=([4-9]|[1-9][0-9]+)$' "$conf" 2>/dev/null; then
    agreement="# the agreement is already stored in ${conf@Q}"
  elif [ -e "$conf" ]; then
    agreement="# add the line IAgreeToEULAVersion=4 under [General] in ${conf@Q}"
  else
    agreement="mkdir -p ${folder@Q} && printf '[General]\\nIAgreeToEULAVersion=4\\n' > ${conf@Q}"
  fi
  cat >&2 <<MSG
Ormix needs a graphical display (X11, or XWayland), and none is set: DISPLAY is empty.
Run it from a desktop session. Without one, xvfb-run (package xvfb) gives it a virtual
display, where nobody can click the agreement dialog: store the agreement first, then
let the example end by itself:
    $agreement
    xvfb-run -a scripts/run.sh --quit-after 5
MSG
  exit 1
fi

# Checking every package takes seconds: skip it while the package list is
# the one last installed in full. The stamp goes with the build folder.
stamp=$root/build/deps-installed
sum=$(cat "$root/scripts/deps.txt" "$root/scripts/install-deps.sh" | sha256sum | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$sum" ]; then
  "$root/scripts/install-deps.sh"
  mkdir -p "$root/build"
  echo "$sum" >"$stamp"
fi
if ! ORMIX_WERROR=0 "$root/scripts/build.sh" normal ormix_program; then
  # A package removed since the last check shows up here: check them next time.
  rm -f "$stamp"
  exit 1
fi

# Compiled by the interpreter the program embeds, as the build does.
python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$root/build/CMakeCache.txt")
own=$root/build/own-scripts
mkdir -p "$own"
# One start at a time makes its program folder and removes those no program
# runs from any more; the program holds a shared lock on its own folder for
# as long as it runs. The lock taken here passes to the program, which
# takes one of its own, and to nothing the program starts (om_launch gives a
# program only its standard input, output and error).
exec {starting}>"$own/.lock"
flock "$starting"
# The program folder links the build's program and library: none may be
# half written by a build that started after ours (scripts/build.sh holds
# this lock's exclusive form while it builds).
exec {built}>>"$root/build/ormix-build.lock"
if ! flock -n -s "$built"; then
  echo "Waiting for the build in $root/build to end..." >&2
  flock -s "$built"
fi
# Ctrl+C reaches the interpreter only once the work has begun (see main in
# program_folder.py): none prints a traceback of its start.
program=$(env --block-signal=INT "$python" "$root/scripts/program_folder.py" --among "$own" \
  "$root/build/bin" "${scripts_dir:-$root/examples}" "$root/examples/init.py")
exec {built}>&-
exec {running}<"$program"
flock -s "$running"
exec {starting}>&-
exec "$program/ormix_console" "$@"

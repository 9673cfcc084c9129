#!/usr/bin/env bash
# Usage: scripts/run.sh [--scripts DIR] [ARGS...]
#
# Checks for a display, installs what is missing, builds what running needs
# (the target ormix_program: the program, the library and the program
# folder's files) and runs ormix_console with the example scripts, or with
# DIR/loader.py and DIR/init.py (examples/init.py when DIR has none) compiled
# into a program folder of their own, build/own-scripts, together with the
# modules beside them, which the scripts can import (scripts/program_folder.py).
# ARGS go to ormix_console (the scripts see them in sys.argv; "-t" ends a
# failed start). The build never fails on a compiler warning.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

scripts_dir=
if [ "${1:-}" = --scripts ]; then
  if [ $# -lt 2 ] || [ ! -f "$2/loader.py" ]; then
    echo "usage: scripts/run.sh [--scripts DIR] [ARGS...]; DIR holds loader.py (and init.py)" >&2
    exit 2
  fi
  scripts_dir=$(cd "$2" && pwd)
  shift 2
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  conf=${XDG_CONFIG_HOME:-$HOME/.config}/Ormix/Ormix.conf
  if grep -Eq '^IAgreeToEULAVersion=([4-9]|[1-9][0-9]+)$' "$conf" 2>/dev/null; then
    agreement="# the agreement is already stored in $conf"
  elif [ -e "$conf" ]; then
    agreement="# add the line IAgreeToEULAVersion=4 under [General] in $conf"
  else
    agreement="mkdir -p '$(dirname "$conf")' && printf '[General]\\nIAgreeToEULAVersion=4\\n' > '$conf'"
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

program=$root/build/bin
if [ -n "$scripts_dir" ]; then
  # Compiled by the interpreter the program embeds, as the build does.
  python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$root/build/CMakeCache.txt")
  own=$root/build/own-scripts
  "$python" "$root/scripts/program_folder.py" "$program" "$scripts_dir" "$root/examples/init.py" "$own"
  program=$own
fi
exec "$program/ormix_console" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs ormix_console with the example
# scripts. Arguments go to ormix_console.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" normal

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Ormix needs a graphical display (X11, or XWayland), and none is set: DISPLAY is empty.
Run it from a desktop session, or give it a virtual display:
    xvfb-run -a scripts/run.sh
MSG
  exit 1
fi
exec "$root/build/bin/ormix_console" "$@"

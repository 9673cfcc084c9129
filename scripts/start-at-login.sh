#!/usr/bin/env bash
# Usage: build/own-scripts/NAME.start [ARGS...]
#
# What "Start on Login" starts for a program run by scripts/run.sh: each
# scripts folder's program folder NAME in build/own-scripts has a link
# NAME.start to this script, and the program names that link in the
# autostart entry. It runs the newest program folder of those scripts (the
# one the last start made) as scripts/run.sh does, but builds nothing: the
# starts of the folder are serialised by the lock in build/own-scripts, and
# the program folder is held by a shared lock for as long as the program
# runs, so that no later start removes it. ARGS go to ormix_console.
set -euo pipefail
unset CDPATH
# The link's own folder and name, not this script's: "$0" is the link.
own=$(cd -P -- "$(dirname -- "$0")" && pwd -P && echo x)
own=${own%$'\n'x}
name=$(basename -- "$0")
name=${name%.start}

exec {starting}>"$own/.lock"
flock "$starting"
if ! copy=$(readlink -- "$own/$name") || [ ! -x "$own/$copy/ormix_console" ]; then
  echo "Ormix: no program folder $name in $own: start its scripts with scripts/run.sh --scripts DIR" >&2
  exit 1
fi
exec {running}<"$own/$copy"
flock -s "$running"
exec {starting}>&-
exec "$own/$copy/ormix_console" "$@"

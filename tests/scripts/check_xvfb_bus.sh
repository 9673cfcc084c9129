#!/usr/bin/env bash
# Usage: check_xvfb_bus.sh SOURCE_ROOT
#
# The command that scripts/with-xvfb.sh runs has a session bus address set by
# the wrapper, whatever the caller's: another than a desktop's, and one where
# the caller has none (else libdbus would autolaunch a bus for the display).
set -euo pipefail
wrapper=$1/scripts/with-xvfb.sh

failures=0
for caller in unix:path=/run/user/1000/bus ""; do
  bus=(-u DBUS_SESSION_BUS_ADDRESS)
  [ -z "$caller" ] || bus=(DBUS_SESSION_BUS_ADDRESS="$caller")
  seen=$(env "${bus[@]}" "$wrapper" -s 320x240x24 -- sh -c 'printf %s "${DBUS_SESSION_BUS_ADDRESS-}"')
  if [ -z "$seen" ] || [ "$seen" = "$caller" ]; then
    echo "FAILED: caller's address '${caller:-none}', the command's '${seen:-none}'" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]

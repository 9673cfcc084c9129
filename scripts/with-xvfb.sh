#!/usr/bin/env bash
# Usage: with-xvfb.sh [-s WIDTHxHEIGHTxDEPTH]... [-a SERVER-ARG]... [--] COMMAND [ARG...]
#
# Runs COMMAND on a private X server: Xvfb on the first free display (it
# picks the number itself and reports it through -displayfd), one screen per
# -s option (default 1920x1080x24), each -a argument added to the server's
# command line (+xinerama, say), access limited by a fresh xauth cookie,
# GLX rendered by Mesa's llvmpipe, and no D-Bus session bus. The server is
# stopped by its pid when the command ends; the command's exit status is
# returned. A command that only lists Google Test cases (--gtest_list_tests)
# runs without a server.
set -euo pipefail

screens=()
extra=()
while [ $# -gt 0 ]; do
    case $1 in
        -s) screens+=("$2"); shift 2 ;;
        -a) extra+=("$2"); shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-s WxHxD]... [-a SERVER-ARG]... [--] COMMAND..." >&2; exit 2; }
# A session bus address of no known kind: libdbus fails to connect at once,
# so Qt goes without D-Bus, as on any X server with no bus (the tray and its
# messages over X). Otherwise libdbus would reach the caller's desktop bus,
# or, with none, autolaunch one for DISPLAY: it forks the threaded command,
# and the child, which allocates before its exec, can wait forever on an
# allocator lock that another thread held at the fork.
export DBUS_SESSION_BUS_ADDRESS=disabled:
for arg in "$@"; do
    [ "$arg" = --gtest_list_tests ] && exec "$@"
done
[ ${#screens[@]} -gt 0 ] || screens=(1920x1080x24)

dir=$(mktemp -d "${TMPDIR:-/tmp}/ormix-xvfb.XXXXXX")
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A wildcard entry (any host, any display number): the number is only known
# once the server runs, and the server reads its cookies when it starts.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
printf 'ffff 0000  0000  0012 %s 0010 %s\n' \
    "$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')" "$cookie" |
    xauth -q -f "$dir/auth" nmerge - 2>/dev/null

args=(-displayfd 3 -auth "$dir/auth" -nolisten tcp +extension GLX -noreset)
for i in "${!screens[@]}"; do
    args+=(-screen "$i" "${screens[$i]}")
done
args+=("${extra[@]}")
Xvfb "${args[@]}" 3>"$dir/display" 2>"$dir/log" &
server=$!

# Until the server reports its number, it ends, or (on a machine busy enough
# to keep it from starting) a minute has passed.
deadline=$((SECONDS + 60))
until grep -q '^[0-9]' "$dir/display" 2>/dev/null && [ "$(wc -l <"$dir/display")" -ge 1 ]; do
    if ! kill -0 "$server" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
        echo "Xvfb did not start:" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    sleep 0.05
done
number=$(head -n1 "$dir/display")
[ -n "$number" ] || { echo "Xvfb reported no display" >&2; exit 1; }

export DISPLAY=":$number" XAUTHORITY="$dir/auth"
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
status=0
"$@" || status=$?
exit "$status"

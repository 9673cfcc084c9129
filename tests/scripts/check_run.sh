#!/usr/bin/env bash
# Usage: check_run.sh CASE SOURCE_ROOT PROGRAM_DIR PYTHON SCRATCH
#
# scripts/run.sh and scripts/program_folder.py as a script author uses them,
# on a scratch copy of the repository's scripts (SCRATCH, made afresh) whose
# build/bin is this build's program folder PROGRAM_DIR. The program is
# built already and the packages are installed, so the copy's build step does
# nothing and its package stamp is current. The program runs on Qt's
# offscreen platform with a settings store of its own that holds the
# agreement. CASE is one of the functions below.
set -euo pipefail
case_name=$1
source_root=$2
program_dir=$3
python=$4
scratch=$5

rm -rf "$scratch"
mkdir -p "$scratch/scripts" "$scratch/build" "$scratch/examples" "$scratch/config/Ormix" \
  "$scratch/runtime" "$scratch/marks" "$scratch/work"
chmod 700 "$scratch/runtime"
for file in run.sh program_folder.py start-at-login.sh deps.txt install-deps.sh; do
  cp "$source_root/scripts/$file" "$scratch/scripts/"
done
# The build is done already; ORMIX_TEST_RENAME names a folder this step
# renames, as a user might while a start builds.
cat >"$scratch/scripts/build.sh" <<'EOF2'
#!/bin/sh
[ -z "${ORMIX_TEST_RENAME:-}" ] || mv -- "$ORMIX_TEST_RENAME" "$ORMIX_TEST_RENAME.moved"
EOF2
chmod +x "$scratch/scripts/build.sh"
cat "$scratch/scripts/deps.txt" "$scratch/scripts/install-deps.sh" | sha256sum | cut -d' ' -f1 \
  >"$scratch/build/deps-installed"
ln -s "$program_dir" "$scratch/build/bin"
printf 'Python3_EXECUTABLE:FILEPATH=%s\n' "$python" >"$scratch/build/CMakeCache.txt"
cp "$source_root/examples/init.py" "$scratch/examples/"
printf '[General]\nIAgreeToEULAVersion=4\n' >"$scratch/config/Ormix/Ormix.conf"

# The X server of the cases that need one (the test runs them under
# scripts/with-xvfb.sh); the others run the program without one.
x_display=${DISPLAY:-}
export DISPLAY=:offscreen QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime
# The scripts, not the program's leaks, are under test here (the console
# tests check those); the interpreter keeps state until the process ends.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
unset PYTHONPATH CDPATH

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# scripts_folder DIR TEXT CODE: a scripts folder whose loader marks that it
# has started (the file ORMIX_TEST_MARK) and returns; a thread of its own
# then waits for the file ORMIX_TEST_WAIT when that is set, and only then
# imports the module `helper`, prints "own: TEXT" and ends the program with
# CODE (255 when the import fails).
scripts_folder() {
  mkdir -p "$1"
  cat >"$1/loader.py" <<'EOF'
import ctypes
import os
import threading
import time
import traceback


def finish():
    wait = os.environ.get("ORMIX_TEST_WAIT")
    deadline = time.monotonic() + 120
    while wait and not os.path.exists(wait) and time.monotonic() < deadline:
        time.sleep(0.02)
    try:
        import helper
    except Exception:
        traceback.print_exc()
        ctypes.CDLL(None).om_app_exit(255)
        return
    print("own: " + helper.TEXT, flush=True)
    ctypes.CDLL(None).om_app_exit(helper.CODE)


open(os.environ["ORMIX_TEST_MARK"], "w").close()
threading.Thread(target=finish).start()
EOF
  printf 'TEXT = "%s"\nCODE = %d\n' "$2" "$3" >"$1/helper.py"
}

# run_scripts MARK WAIT DIR [ARGS...]: scripts/run.sh --scripts DIR -t ARGS
# with the loader's mark and wait files; prints what it printed, then
# "status N".
run_scripts() {
  local mark=$1 wait=$2 dir=$3 status=0 output
  shift 3
  output=$(ORMIX_TEST_MARK=$scratch/marks/$mark ORMIX_TEST_WAIT=${wait:+$scratch/marks/$wait} \
    "$scratch/scripts/run.sh" --scripts "$dir" -t "$@" 2>&1) || status=$?
  printf '%s\nstatus %d\n' "$output" "$status"
}

# in_background OUT COMMAND...: runs COMMAND with what it prints in the file
# OUT, then appends "status N" (run it with &).
in_background() {
  local out=$1 status=0
  shift
  "$@" >"$out" 2>&1 || status=$?
  echo "status $status" >>"$out"
}

# expect_run OUTPUT TEXT CODE: the run printed "own: TEXT" and ended with CODE.
expect_run() {
  [[ $1 == *"own: $2"* && $1 == *"status $3" ]] || fail "wanted \"own: $2\" and status $3 from:
$1"
}

wait_for_mark() {
  local deadline=$((SECONDS + 120))
  until [ -e "$scratch/marks/$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "no run made the mark $1 within 120 s"
    sleep 0.05
  done
}

# Two runs at once: of two scripts folders, and a second run of the same
# folder, after its module changed, while the first runs. Each later run
# starts once the one before it has started its program; each loader
# imports its module only once the run after it has started too. Each
# imports the module of its own folder as it was when it started.
side_by_side() {
  scripts_folder "$scratch/work/a" "a" 3
  scripts_folder "$scratch/work/b" "b" 4
  run_scripts a1 b "$scratch/work/a" >"$scratch/a1.out" &
  local a1=$!
  wait_for_mark a1
  run_scripts b a2 "$scratch/work/b" >"$scratch/b.out" &
  local b=$!
  wait_for_mark b
  scripts_folder "$scratch/work/a" "a, changed" 5
  expect_run "$(run_scripts a2 "" "$scratch/work/a")" "a, changed" 5
  wait $a1 $b
  expect_run "$(cat "$scratch/a1.out")" "a" 3
  expect_run "$(cat "$scratch/b.out")" "b" 4
  # Each folder has one program folder left, the newest (with a link to it
  # and its login start), and the older ones are gone once their programs
  # ended and another run started.
  expect_run "$(run_scripts b2 "" "$scratch/work/b")" "b" 4
  expect_left "d d l l l l "
}

# expect_left KINDS: build/own-scripts holds entries of these kinds (find's
# %y letters, sorted, each followed by a blank).
expect_left() {
  local left
  left=$(find "$scratch/build/own-scripts" -mindepth 1 -maxdepth 1 -not -name '.*' -printf '%y\n' |
    sort | tr '\n' ' ')
  [ "$left" = "$1" ] || fail "left in build/own-scripts: $left, wanted $1"
}

# Folder names that a shell's cd takes for something else: "-d" (an
# option), "-" (the previous folder), and a plain name while an exported
# CDPATH holds a folder of that name.
odd_names() {
  cd "$scratch/work"
  scripts_folder "$scratch/work/-d" "dash d" 11
  scripts_folder "$scratch/work/-" "dash" 12
  scripts_folder "$scratch/work/plain" "plain" 13
  scripts_folder "$scratch/elsewhere/plain" "elsewhere" 14
  expect_run "$(run_scripts d "" -d)" "dash d" 11
  expect_run "$(OLDPWD=$scratch/elsewhere/plain run_scripts dash "" -)" "dash" 12
  expect_run "$(CDPATH=$scratch/elsewhere run_scripts plain "" plain)" "plain" 13
}

# A scripts folder inside the folder a start clears is refused, and keeps
# every file.
inside() {
  local dir=$scratch/build/own-scripts/mine
  scripts_folder "$dir" "inside" 0
  echo "notes" >"$dir/notes.txt"
  local output
  output=$(run_scripts inside "" "$dir")
  [[ $output == *"lies inside"* && $output != *"status 0" ]] || fail "not refused: $output"
  [ -f "$dir/notes.txt" ] && [ -f "$dir/loader.py" ] || fail "files deleted: $output"
}

# A package holding a link to itself, a subpackage holding one to the
# package above it, or two packages holding links to each other: each link
# that leads back to a folder it lies in is left out with a notice, the rest
# is compiled, and the program imports it. (Both of the first two links at
# once made copies without end; each alone made about 40 nested copies, as
# deep as the system follows links.)
loops() {
  local dir=$scratch/work/loops row link
  scripts_folder "$dir" "loops" 21
  mkdir -p "$dir/pkg/sub" "$dir/one" "$dir/two"
  for pkg in pkg pkg/sub one two; do
    echo "NAME = \"$pkg\"" >"$dir/$pkg/__init__.py"
  done
  echo 'import pkg.sub, one.two, two.one' >>"$dir/helper.py"
  # Each row: the links (path:target), the packages compiled, the notices.
  # The last row's links stay for the run.
  local self=pkg/self:. up=pkg/sub/up:.. pair=one/two:../two,two/one:../one
  for row in "$self 4 ./pkg/self" "$up 4 ./pkg/sub/up" "$pair 6 ./one/two/one,./two/one/two" \
    "$self,$up,$pair 6 ./pkg/self,./pkg/sub/up,./one/two/one,./two/one/two"; do
    rm -f "$dir/pkg/self" "$dir/pkg/sub/up" "$dir/one/two" "$dir/two/one"
    read -r links packages notices <<<"$row"
    for link in ${links//,/ }; do
      ln -s "${link#*:}" "$dir/${link%%:*}"
    done
    local output found
    output=$("$python" "$scratch/scripts/program_folder.py" "$program_dir" "$dir" \
      "$scratch/examples/init.py" "$scratch/folder" 2>&1) || fail "program_folder.py: $output"
    for link in ${notices//,/ }; do
      [[ $output == *"left out $link:"* ]] || fail "no notice of the link $link: $output"
    done
    found=$(find "$scratch/folder" -name '__init__.pyc' | wc -l)
    [ "$found" = "$packages" ] || fail "with the links $links: $found packages compiled: $output"
  done
  expect_run "$(run_scripts loops "" "$dir")" "loops" 21
}

# A package imports under every name it has in the scripts folder, as it
# would from the folder itself: a link beside it is a package too, whichever
# of the two comes first in name order.
aliases() {
  local dir=$scratch/work/aliases
  scripts_folder "$dir" "aliases" 41
  mkdir -p "$dir/mypkg"
  echo 'NAME = "mypkg"' >"$dir/mypkg/__init__.py"
  ln -s mypkg "$dir/compat"
  ln -s mypkg "$dir/zcompat"
  echo 'import compat, mypkg, zcompat; assert compat.NAME == mypkg.NAME == zcompat.NAME' \
    >>"$dir/helper.py"
  expect_run "$(run_scripts aliases "" "$dir")" "aliases" 41
}

# A start removes the program folders (and links) of scripts folders that
# were renamed or deleted, once no program runs from them, and keeps those
# of the folders that exist.
gone() {
  local work=$scratch/work
  scripts_folder "$work/old" "old" 51
  scripts_folder "$work/kept" "kept" 52
  expect_run "$(run_scripts old "" "$work/old")" "old" 51
  expect_run "$(run_scripts kept "" "$work/kept")" "kept" 52
  mv "$work/old" "$work/renamed"
  expect_run "$(run_scripts renamed "" "$work/renamed")" "old" 51
  # A program runs from the renamed folder's program folder while the
  # folder is deleted and the other one starts.
  run_scripts running go "$work/renamed" >"$scratch/running.out" &
  local running=$!
  wait_for_mark running
  rm -rf "$work/renamed"
  expect_run "$(run_scripts kept2 "" "$work/kept")" "kept" 52
  expect_left "d d l l "
  touch "$scratch/marks/go"
  wait $running
  expect_run "$(cat "$scratch/running.out")" "old" 51
  expect_run "$(run_scripts kept3 "" "$work/kept")" "kept" 52
  expect_left "d l l "
}

# own_copy DIR: the program folder the link of scripts folder DIR leads to
# (empty when there is none).
own_copy() {
  local link
  for link in "$scratch/build/own-scripts/$(basename -- "$1")"-*; do
    [[ -L $link && $link != *.start ]] && readlink -- "$link" && return
  done
  true
}

# expect_refused OUTPUT TEXT COPY: the start failed with the one line TEXT,
# without a traceback, and the folder's program folder is still COPY, the
# only one there.
expect_refused() {
  [[ $1 == *"$2"* && $1 != *Traceback* && $1 != *"status 0" ]] ||
    fail "wanted a failure saying \"$2\", no traceback, from:
$1"
  [ "$(own_copy "$scratch/work/failing")" = "$3" ] || fail "the program folder changed: $1"
  expect_left "d l l "
}

# A start whose program folder cannot be made says why in one line (the file
# and line of a syntax error, else the path and the reason), fails, and
# leaves the folder's last program folder in use.
failures() {
  local dir=$scratch/work/failing copy
  scripts_folder "$dir" "failing" 61
  expect_run "$(run_scripts first "" "$dir")" "failing" 61
  copy=$(own_copy "$dir")
  [ -n "$copy" ] || fail "no program folder"

  printf 'TEXT = "x"\nCODE = = 1\n' >"$dir/helper.py"
  expect_refused "$(run_scripts syntax "" "$dir")" "$dir/helper.py:2: invalid syntax" "$copy"

  scripts_folder "$dir" "failing" 61
  expect_refused "$(ORMIX_TEST_RENAME=$dir run_scripts renamed "" "$dir")" \
    "$dir: No such file or directory" "$copy"
  mv "$dir.moved" "$dir"

  # A package folder that can be entered but not listed. The superuser
  # reads any folder: as such, the start runs as another user, who may
  # write the locks and the program folders (where that user can reach the
  # scratch folder at all).
  mkdir -p "$dir/locked"
  touch "$dir/locked/__init__.py"
  chmod 311 "$dir/locked"
  local as=() output status=0
  if [ "$(id -u)" = 0 ]; then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    if ! "${as[@]}" test -x "$scratch/scripts/run.sh"; then
      echo "skipped the unreadable folder: another user cannot reach $scratch"
      return
    fi
    chmod -R a+rwX "$scratch/build/own-scripts" "$scratch/build/ormix-build.lock"
  fi
  output=$("${as[@]}" "$scratch/scripts/run.sh" --scripts "$dir" -t 2>&1) || status=$?
  expect_refused "$output
status $status" "$dir/locked: Permission denied" "$copy"
  chmod 755 "$dir/locked"
}

# entry_program: the program the autostart entry starts (its Exec line
# without the escapes of a string value and the quoting of an argument).
entry_program() {
  "$python" - "$scratch/config/autostart/ormix.desktop" <<'EOF2'
import re, shlex, sys
value = next(l[5:] for l in open(sys.argv[1]).read().split("\n") if l.startswith("Exec="))
value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m[1], m[1]), value)
print(shlex.split(value)[0].replace("%%", "%"))
EOF2
}

# tick_start_on_login: ticks "Start on Login" in the tray menu of the one
# program running, through the tray on this X server with the real pointer
# and keyboard, and waits for the autostart entry. The menu pops up at the
# pointer, where the icon sits; "Start on Login" is the fourth entry from
# the bottom.
tick_start_on_login() {
  local deadline=$((SECONDS + 60)) menu=
  until [ -n "$menu" ]; do
    [ $SECONDS -lt $deadline ] || fail "no tray menu within 60 s"
    xdotool mousemove 12 16 click 1
    sleep 0.3
    local window
    for window in $(xdotool search --onlyvisible --classname '^ormix_console$' 2>/dev/null); do
      [[ $(xdotool getwindowgeometry "$window") == *"Position: 12,16 "* ]] && menu=$window
    done
  done
  xdotool key Up Up Up Up Return
  until [ -f "$scratch/config/autostart/ormix.desktop" ]; do
    [ $SECONDS -lt $deadline ] || fail "no autostart entry within 60 s"
    sleep 0.1
  done
}

# "Start on Login" ticked in the tray menu of a run writes an entry that,
# after later starts of that folder (with edits between) and of another,
# starts a program that runs the folder's newest scripts, also with build/
# a link to another folder. A program started that way, or from the path of
# its program folder, keeps that folder while later starts remove the
# others. Once the folder is renamed, or deleted and another started, the
# next start finds the entry's program gone and names its own in the entry;
# the setting stays on throughout.
login() {
  export DISPLAY=$x_display QT_QPA_PLATFORM=xcb
  [ -n "$DISPLAY" ] || fail "this case needs an X server"
  mkdir -p "$scratch/disk"
  mv "$scratch/build" "$scratch/disk/ormix-build"
  ln -s "$scratch/disk/ormix-build" "$scratch/build"
  trayer --edge top --align left --widthtype request --height 32 --SetDockType false \
    --SetPartialStrut false >/dev/null 2>&1 &
  local tray=$!
  local work=$scratch/work
  scripts_folder "$work/a" "ticked" 71
  scripts_folder "$work/b" "b" 72
  # The tray menu offers "Start on Login" once the loader has run.
  in_background "$scratch/ticked.out" env ORMIX_TEST_MARK="$scratch/marks/ticked" \
    ORMIX_TEST_WAIT="$scratch/marks/go" "$scratch/scripts/run.sh" --scripts "$work/a" -t &
  local ticked=$! deadline=$((SECONDS + 120))
  until grep -q 'DONE\] APP_READY' "$scratch/ticked.out"; do
    [ $SECONDS -lt $deadline ] || fail "the loader did not run within 120 s: $(cat "$scratch/ticked.out")"
    sleep 0.05
  done
  tick_start_on_login
  touch "$scratch/marks/go"
  wait $ticked
  expect_run "$(cat "$scratch/ticked.out")" "ticked" 71
  kill $tray 2>/dev/null || true

  scripts_folder "$work/a" "edited" 73
  expect_run "$(run_scripts edited "" "$work/a")" "edited" 73
  expect_run "$(run_scripts b "" "$work/b")" "b" 72
  scripts_folder "$work/a" "newest" 74
  expect_run "$(run_scripts newest "" "$work/a")" "newest" 74

  # At login, and from the program folder's own path; later starts of the
  # folder, with edits between, come before either imports its module.
  local program status
  program=$(entry_program)
  in_background "$scratch/at_login.out" env ORMIX_TEST_MARK="$scratch/marks/at_login" \
    ORMIX_TEST_WAIT="$scratch/marks/go2" "$program" -t &
  local at_login=$!
  wait_for_mark at_login
  scripts_folder "$work/a" "later" 75
  expect_run "$(run_scripts later "" "$work/a")" "later" 75
  in_background "$scratch/direct.out" env ORMIX_TEST_MARK="$scratch/marks/direct" \
    ORMIX_TEST_WAIT="$scratch/marks/go2" \
    "$scratch/build/own-scripts/$(own_copy "$work/a")/ormix_console" -t &
  local direct=$!
  wait_for_mark direct
  scripts_folder "$work/a" "last" 76
  expect_run "$(run_scripts last "" "$work/a")" "last" 76
  touch "$scratch/marks/go2"
  wait $at_login $direct
  expect_run "$(cat "$scratch/at_login.out")" "newest" 74
  expect_run "$(cat "$scratch/direct.out")" "later" 75
  expect_setting_on

  mv "$work/a" "$work/renamed"
  expect_run "$(run_scripts renamed "" "$work/renamed")" "last" 76
  expect_login_runs renamed_at_login "last" 76
  rm -rf "$work/renamed"
  expect_run "$(run_scripts b2 "" "$work/b")" "b" 72
  expect_login_runs b_at_login "b" 72
}

expect_setting_on() {
  grep -qx 'startOnLogin=true' "$scratch/config/Ormix/Ormix.conf" || fail "the setting is off"
}

# expect_login_runs MARK TEXT CODE: the autostart entry's program exists and
# runs the scripts that print TEXT and end with CODE, and the setting is on.
expect_login_runs() {
  local program output status=0
  program=$(entry_program)
  [ -x "$program" ] || fail "the entry names $program, which is not there"
  output=$(ORMIX_TEST_MARK=$scratch/marks/$1 "$program" -t 2>&1) || status=$?
  expect_run "$output
status $status" "$2" "$3"
  expect_setting_on
}

# scripts/run.sh called through a relative link in a user's own bin folder,
# from another working directory: the checkout is the one the script lies
# in, not the link's folder.
linked() {
  mkdir -p "$scratch/home/bin"
  ln -s ../../scripts/run.sh "$scratch/home/bin/ormix-run"
  scripts_folder "$scratch/work/linked" "linked" 81
  local output status=0
  output=$(cd "$scratch/home" && ORMIX_TEST_MARK=$scratch/marks/linked PATH=$scratch/home/bin:$PATH \
    ormix-run --scripts ../work/linked -t 2>&1) || status=$?
  expect_run "$output
status $status" "linked" 81
}

# login_start DIR: the login start of scripts folder DIR in build/own-scripts.
login_start() {
  local link
  for link in "$scratch/build/own-scripts/$(basename -- "$1")"-*.start; do
    [ -L "$link" ] && echo "$link"
  done
}

# build/ moved to another disk and linked back: the folder's login start
# leads to the run script's wherever build/ really is, and runs the folder's
# newest scripts.
build_link() {
  mkdir -p "$scratch/disk/big"
  mv "$scratch/build" "$scratch/disk/big/ormix-build"
  ln -s "$scratch/disk/big/ormix-build" "$scratch/build"
  scripts_folder "$scratch/work/moved" "moved" 82
  expect_run "$(run_scripts moved "" "$scratch/work/moved")" "moved" 82
  local start output status=0
  start=$(login_start "$scratch/work/moved")
  [ -n "$start" ] || fail "no login start"
  output=$(ORMIX_TEST_MARK=$scratch/marks/at_login "$start" -t 2>&1) || status=$?
  expect_run "$output
status $status" "moved" 82
}

# A program that a script starts with om_launch holds nothing of the
# start's program folder: it runs on after the program has ended, and the
# next start of the folder removes the old program folder all the same.
launched() {
  local dir=$scratch/work/launcher
  scripts_folder "$dir" "launcher" 83
  cat >>"$dir/helper.py" <<'EOF'
import ctypes
lib = ctypes.CDLL(None)
lib.om_launch.restype = ctypes.c_bool
lib.om_launch.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_char_p),
                          ctypes.c_int, ctypes.POINTER(ctypes.c_char_p), ctypes.c_char_p]
args = (ctypes.c_char_p * 2)(b"-c", b'echo $$ >"$ORMIX_TEST_PID"; exec sleep 120 <&- >&- 2>&-')
assert lib.om_launch(b"/bin/sh", 2, args, 0, None, None)
EOF
  expect_run "$(ORMIX_TEST_PID=$scratch/marks/pid run_scripts launcher "" "$dir")" "launcher" 83
  local pid fd held= deadline=$((SECONDS + 60))
  until [ -s "$scratch/marks/pid" ]; do
    [ $SECONDS -lt $deadline ] || fail "the launched program did not start within 60 s"
    sleep 0.05
  done
  pid=$(cat "$scratch/marks/pid")
  for fd in /proc/"$pid"/fd/*; do
    [[ $(readlink "$fd") == "$(realpath "$scratch/build")"/* ]] && held+=" $(readlink "$fd")"
  done
  scripts_folder "$dir" "launcher, again" 84
  expect_run "$(run_scripts again "" "$dir")" "launcher, again" 84
  kill "$pid"
  [ -z "$held" ] || fail "the launched program holds:$held"
  expect_left "d l l "
}

# Ctrl+C while a start compiles a large folder: the start ends as a command
# that Ctrl+C stops (status 130), printing no traceback; the half-made
# program folder goes and the last one stays.
interrupted() {
  local dir=$scratch/work/large copy
  scripts_folder "$dir" "large" 85
  expect_run "$(run_scripts large "" "$dir")" "large" 85
  copy=$(own_copy "$dir")
  local i
  for ((i = 0; i < 5000; i++)); do
    echo "X = $i" >"$dir/module_$i.py"
  done
  # A script's background command ignores SIGINT: the start gets it back,
  # and a process group of its own, as a terminal's foreground job has.
  in_background "$scratch/interrupted.out" setsid env --default-signal=INT \
    "$scratch/scripts/run.sh" --scripts "$dir" -t &
  local start=$! deadline=$((SECONDS + 120))
  until [ -n "$(find "$scratch/build/own-scripts" -path '*/site-packages/module_*' -print -quit)" ]; do
    [ $SECONDS -lt $deadline ] || fail "the start compiled nothing within 120 s"
    sleep 0.05
  done
  kill -INT -- -"$(pgrep -P "$start")"
  wait "$start"
  local output
  output=$(cat "$scratch/interrupted.out")
  [[ $output == *"status 130" && $output != *Traceback* && $(wc -l <<<"$output") -le 2 ]] ||
    fail "wanted status 130 and at most one line from:
$output"
  [ "$(own_copy "$dir")" = "$copy" ] || fail "the program folder changed: $output"
  expect_left "d l l "
}

# Ctrl+C at moments of a start, from 0 to 120 ms after the interpreter that
# makes the program folder begins (its own start and imports come first),
# every 4 ms: each start ends (status 130, or as the program does once it
# runs) without a traceback, and leaves no half-made program folder.
moments() {
  local dir=$scratch/work/moments own=$scratch/build/own-scripts delay before made output status
  scripts_folder "$dir" "moments" 86
  expect_run "$(run_scripts moments "" "$dir")" "moments" 86
  # The interpreter the run script takes from the build's cache: a timer
  # sends SIGINT to the start's process group ORMIX_TEST_DELAY seconds after
  # the real one begins.
  cat >"$scratch/python" <<EOF
#!/bin/sh
(sleep "\$ORMIX_TEST_DELAY"; kill -INT 0) >/dev/null 2>&1 &
exec "$python" "\$@"
EOF
  chmod +x "$scratch/python"
  printf 'Python3_EXECUTABLE:FILEPATH=%s\n' "$scratch/python" >"$scratch/build/CMakeCache.txt"
  for ((delay = 0; delay <= 120; delay += 4)); do
    before=$(ls "$own")
    # SIGINT at its default and a process group of its own, as a terminal's
    # foreground job has.
    status=0
    output=$(ORMIX_TEST_DELAY=$(printf '0.%03d' $delay) ORMIX_TEST_MARK=$scratch/marks/moments \
      setsid -w env --default-signal=INT "$scratch/scripts/run.sh" --scripts "$dir" -t 2>&1) ||
      status=$?
    [[ $status =~ ^(130|255|86)$ && $output != *Traceback* && $output != *KeyboardInterrupt* ]] ||
      fail "Ctrl+C $delay ms into the interpreter: wanted status 130 (or the program's) and no traceback, not status $status from:
$output"
    made=$(comm -13 <(echo "$before") <(ls "$own"))
    [ -z "$made" ] || [ "$made" = "$(own_copy "$dir")" ] ||
      fail "Ctrl+C $delay ms into the interpreter left a half-made program folder: $made"
  done
}

# PYTHONPATH is honoured as in any Python, ahead of the modules beside the
# loader.
pythonpath() {
  scripts_folder "$scratch/work/mine" "mine" 31
  mkdir -p "$scratch/path"
  printf 'TEXT = "from PYTHONPATH"\nCODE = 32\n' >"$scratch/path/helper.py"
  expect_run "$(PYTHONPATH=$scratch/path run_scripts mine "" "$scratch/work/mine")" \
    "from PYTHONPATH" 32
}

# Without a display, the hint's command stores the agreement where the
# program reads it, whatever the settings path holds; a relative
# XDG_CONFIG_HOME counts as unset.
hint() {
  local home=$scratch/home config
  for config in "$scratch/it's \"odd\" \$(touch pwned) \`touch pwned\`" "$scratch/two"$'\n'"lines" \
    relative; do
    rm -rf "$home" "$scratch/work"/*
    mkdir -p "$home"
    local command stored=$config
    [[ $config == /* ]] || stored=$home/.config
    command=$(cd "$scratch/work" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" \
      XDG_CONFIG_HOME="$config" "$scratch/scripts/run.sh" 2>&1 | sed -n '5p') || true
    (cd "$scratch/work" && HOME=$home bash -c "$command") || fail "the hint's command failed: $command"
    grep -qx 'IAgreeToEULAVersion=4' "$stored/Ormix/Ormix.conf" ||
      fail "no agreement stored in $stored by: $command"
    [ -z "$(ls -A "$scratch/work")" ] || fail "the hint's command made: $(ls -A "$scratch/work")"
  done
}

"$case_name"
rm -rf "$scratch"

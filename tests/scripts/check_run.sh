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
for file in run.sh program_folder.py deps.txt install-deps.sh; do
  cp "$source_root/scripts/$file" "$scratch/scripts/"
done
printf '#!/bin/sh\nexit 0\n' >"$scratch/scripts/build.sh"
chmod +x "$scratch/scripts/build.sh"
cat "$scratch/scripts/deps.txt" "$scratch/scripts/install-deps.sh" | sha256sum | cut -d' ' -f1 \
  >"$scratch/build/deps-installed"
ln -s "$program_dir" "$scratch/build/bin"
printf 'Python3_EXECUTABLE:FILEPATH=%s\n' "$python" >"$scratch/build/CMakeCache.txt"
cp "$source_root/examples/init.py" "$scratch/examples/"
printf '[General]\nIAgreeToEULAVersion=4\n' >"$scratch/config/Ormix/Ormix.conf"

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
# has started (the file ORMIX_TEST_MARK), waits for the file ORMIX_TEST_WAIT
# when that is set, and only then imports its module `helper`, prints
# "own: TEXT" and ends the program with CODE.
scripts_folder() {
  mkdir -p "$1"
  cat >"$1/loader.py" <<'EOF'
import ctypes
import os
import time

open(os.environ["ORMIX_TEST_MARK"], "w").close()
wait = os.environ.get("ORMIX_TEST_WAIT")
deadline = time.monotonic() + 120
while wait and not os.path.exists(wait) and time.monotonic() < deadline:
    time.sleep(0.02)
import helper

print("own: " + helper.TEXT, flush=True)
ctypes.CDLL(None).om_app_exit(helper.CODE)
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
  # Each folder has one program folder left, the newest (a link to it), and
  # the older ones are gone once their programs ended and another run
  # started.
  expect_run "$(run_scripts b2 "" "$scratch/work/b")" "b" 4
  local left
  left=$(find "$scratch/build/own-scripts" -mindepth 1 -maxdepth 1 -not -name '.*' -printf '%y\n' |
    sort | tr '\n' ' ')
  [ "$left" = "d d l l " ] || fail "left in build/own-scripts: $left"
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

# A package holding a link to itself, or a subpackage holding one to the
# package above it, is compiled once, and the program imports it; the link
# is left out with a notice. (Both links at once made copies without end;
# each alone made about 40 nested copies, as deep as the system follows
# links.)
loops() {
  local dir=$scratch/work/loops link
  scripts_folder "$dir" "loops" 21
  mkdir -p "$dir/pkg/sub"
  echo 'NAME = "pkg"' >"$dir/pkg/__init__.py"
  echo 'NAME = "sub"' >"$dir/pkg/sub/__init__.py"
  echo 'import pkg.sub' >>"$dir/helper.py"
  for link in pkg/self:. pkg/sub/up:..; do
    rm -f "$dir/pkg/self" "$dir/pkg/sub/up"
    ln -s "${link#*:}" "$dir/${link%%:*}"
    local output packages
    output=$("$python" "$scratch/scripts/program_folder.py" "$program_dir" "$dir" \
      "$scratch/examples/init.py" "$scratch/folder" 2>&1) || fail "program_folder.py: $output"
    [[ $output == *"left out ./${link%%:*}"* ]] || fail "no notice of the link $link: $output"
    packages=$(find "$scratch/folder" -name '__init__.pyc' | wc -l)
    [ "$packages" = 2 ] || fail "with the link $link: $packages packages compiled"
  done
  expect_run "$(run_scripts loops "" "$dir")" "loops" 21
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

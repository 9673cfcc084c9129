#!/usr/bin/env bash
# Usage: check_starts.sh CASE SOURCE_ROOT PYTHON SCRATCH
#
# The real scripts/run.sh, scripts/build.sh and scripts/program_folder.py on
# a scratch project (SCRATCH, made afresh) whose build writes a stand-in
# program and library as a linker does, each a new file written in parts
# some time apart and made executable last, and notes each file it writes in
# links.log. The program checks that the library beside it is of the same
# build and prints that build's version. CASE is one of the functions below.
set -euo pipefail
case_name=$1
source_root=$2
python=$3
scratch=$4
links=$scratch.links

rm -rf "$scratch" "$links"
mkdir -p "$scratch/scripts" "$scratch/cmake" "$scratch/examples" "$scratch/work/a" \
  "$scratch/build" "$scratch/out"
for file in build.sh run.sh program_folder.py start-at-login.sh deps.txt install-deps.sh; do
  cp "$source_root/scripts/$file" "$scratch/scripts/"
done
cp "$source_root/cmake/keep_warnings.sh" "$scratch/cmake/"
cat "$scratch/scripts/deps.txt" "$scratch/scripts/install-deps.sh" | sha256sum | cut -d' ' -f1 \
  >"$scratch/build/deps-installed"
echo 'print("init")' >"$scratch/examples/init.py"
echo 'print("example")' >"$scratch/examples/loader.py"
echo 'print("own")' >"$scratch/work/a/loader.py"

cat >"$scratch/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(scratch NONE)
set(Python3_EXECUTABLE "$python" CACHE FILEPATH "The interpreter the program embeds")
set(bin \${CMAKE_BINARY_DIR}/bin)
file(MAKE_DIRECTORY \${bin}/python)
set(outputs)
foreach(file ormix_console libormix.so EULA.txt LICENSES.txt)
  add_custom_command(OUTPUT \${bin}/\${file}
    COMMAND \${CMAKE_SOURCE_DIR}/link.sh \${file} \${CMAKE_SOURCE_DIR}/version.txt \${bin}/\${file}
    DEPENDS \${CMAKE_SOURCE_DIR}/version.txt)
  list(APPEND outputs \${bin}/\${file})
endforeach()
add_custom_target(ormix_program ALL DEPENDS \${outputs})
EOF

# link.sh NAME VERSION_FILE OUT: the stand-in linker.
cat >"$scratch/link.sh" <<'EOF'
#!/bin/sh
version=$(cat "$2")
echo "$3" >>"$(dirname "$0")/links.log"
rm -f "$3"
case $1 in
  ormix_console)
    printf '#!/bin/sh\n' >"$3"
    sleep 0.5
    cat >>"$3" <<PROGRAM
dir=\$(dirname "\$0")
library=\$(cat "\$dir/libormix.so")
[ "\$library" = "$version" ] || { echo "program $version beside library \$library"; exit 3; }
[ -f "\$dir/loader.pyc" ] || { echo "no loader.pyc"; exit 4; }
echo "started $version"
PROGRAM
    chmod +x "$3"
    ;;
  *)
    : >"$3"
    sleep 0.5
    echo "$version" >>"$3"
    ;;
esac
EOF
chmod +x "$scratch/link.sh"

export DISPLAY=:scratch
unset CDPATH PYTHONPATH

echo 1 >"$scratch/version.txt"
"$scratch/scripts/build.sh" normal ormix_program >/dev/null

# Each round changes the version and then runs, all at once, plain starts,
# starts of a scripts folder, and a build of the same folder; each must
# build or wait, and then run a complete program of the new version.
concurrent_starts() {
  local version start command pids output want failures=0
  for version in 2 3; do
    echo "$version" >"$scratch/version.txt"
    pids=()
    for start in plain1 own1 plain2 own2 build; do
      case $start in
        plain*) command=("$scratch/scripts/run.sh") ;;
        own*) command=("$scratch/scripts/run.sh" --scripts "$scratch/work/a") ;;
        build) command=("$scratch/scripts/build.sh" normal) ;;
      esac
      (
        status=0
        "${command[@]}" >"$scratch/out/$start" 2>&1 || status=$?
        echo "status $status" >>"$scratch/out/$start"
      ) &
      pids+=($!)
    done
    wait "${pids[@]}"
    for start in plain1 own1 plain2 own2 build; do
      output=$(cat "$scratch/out/$start")
      want="started $version"
      [ $start = build ] && want=
      if [[ $output != *"status 0" || $output != *"$want"* ]]; then
        echo "FAILED: version $version, $start: wanted \"${want:-a build}\" and status 0 from:" >&2
        printf '%s\n' "$output" | sed 's/^/    /' >&2
        failures=$((failures + 1))
      fi
    done
  done

  [ $failures -eq 0 ]
}

# One checkout reached through another path (a linked folder above it, as
# home and project folders often are) and its scripts called through a link
# from elsewhere: once built, no start or build through any of them
# configures or compiles anything.
linked_paths() {
  mkdir -p "$links/bin"
  ln -s "$scratch" "$links/ormix"
  ln -s ../ormix/scripts/run.sh "$links/bin/ormix-run"
  : >"$scratch/links.log"
  builds_nothing "$links/ormix/scripts/run.sh"
  builds_nothing "$links/ormix/scripts/run.sh" --scripts work/a
  builds_nothing ormix-run --scripts work/a
  builds_nothing "$links/ormix/scripts/build.sh" normal
  rm -rf "$links"
}

# builds_nothing COMMAND...: COMMAND, run in the checkout reached through
# the link, succeeds and writes no file of the build.
builds_nothing() {
  local output status=0
  output=$(cd "$links/ormix" && PATH=$links/bin:$PATH "$@" 2>&1) || status=$?
  [ $status -eq 0 ] || fail "$*: status $status from:
$output"
  [ ! -s "$scratch/links.log" ] || fail "$* built anew: $(cat "$scratch/links.log")
$output"
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"$case_name"
rm -rf "$scratch"

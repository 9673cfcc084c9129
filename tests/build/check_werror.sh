#!/usr/bin/env bash
# Usage: check_werror.sh SOURCE_ROOT SCRATCH
#
# The warning check of `ORMIX_WERROR=1 scripts/build.sh` on a scratch copy:
# the real scripts/build.sh and cmake/keep_warnings.sh beside a project of
# two small C programs, `app` (built by default) and `extra` (built only when
# asked for, as audio/tools builds noise_pattern_gen). SCRATCH is made afresh.
set -euo pipefail
source_root=$1
scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch/scripts" "$scratch/cmake" "$scratch/bin"
cp "$source_root/scripts/build.sh" "$scratch/scripts/"
cp "$source_root/cmake/keep_warnings.sh" "$scratch/cmake/"
cat >"$scratch/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(scratch C)
add_compile_options(-Wall)
add_executable(app app.c)
add_executable(extra EXCLUDE_FROM_ALL extra.c)
add_custom_target(nothing)
EOF
clean='int main(void) { return 0; }'
warned='static int unused(void) { return 0; }
int main(void) { return 0; }'
printf '%s\n' "$clean" >"$scratch/app.c"
printf '%s\n' "$warned" >"$scratch/extra.c"

failures=0
# expect STATUS TEXT WERROR [ENV...] -- [TARGET...]: runs the build with
# ORMIX_WERROR=WERROR and the environment given, wants the exit status
# STATUS (0, or 1 for any failure) and, when TEXT is not empty, TEXT in
# what it printed.
expect() {
  local want=$1 text=$2 werror=$3 env=()
  shift 3
  while [ "$1" != -- ]; do
    env+=("$1")
    shift
  done
  shift
  local status=0 output
  output=$(env ORMIX_WERROR="$werror" "${env[@]}" "$scratch/scripts/build.sh" normal "$@" 2>&1) ||
    status=$?
  [ "$status" -gt 1 ] && status=1
  if [ "$status" != "$want" ] || { [ -n "$text" ] && [[ $output != *"$text"* ]]; }; then
    echo "FAILED: ORMIX_WERROR=$werror ${env[*]} build.sh normal $*: status $status, wanted $want${text:+ with \"$text\"}" >&2
    printf '%s\n' "$output" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  fi
}

# A warned object outside the default targets blocks only a build of them.
expect 0 "defined but not used" 0 -- extra
expect 0 "" 1 --
expect 1 "CMakeFiles/extra.dir/extra.c.o" 1 -- extra
printf '%s\n' "$clean" >"$scratch/extra.c"
expect 0 "" 1 -- extra
# A target made of nothing has no objects to check.
expect 0 "" 1 -- nothing

# A warning kept from a build without the check (scripts/run.sh) fails the
# checked build, which recompiles nothing.
printf '%s\n' "$warned" >"$scratch/app.c"
expect 0 "defined but not used" 0 --
expect 1 "CMakeFiles/app.dir/app.c.o" 1 --

# The folder's own build tool lists the objects, whatever `ninja` is first
# on PATH (here one that is not there).
printf '#!/bin/sh\necho "ninja: command not found" >&2\nexit 127\n' >"$scratch/bin/ninja"
chmod +x "$scratch/bin/ninja"
expect 1 "CMakeFiles/app.dir/app.c.o" 1 PATH="$scratch/bin:$PATH" --

# A build tool whose listing fails, or whose listing names the compile steps
# in a way not understood, fails the check: it could not look.
printf '%s\n' "$clean" >"$scratch/app.c"
ninja=$(sed -n 's/^CMAKE_MAKE_PROGRAM:[A-Z]*=//p' "$scratch/build/CMakeCache.txt")
tool=$scratch/bin/odd-ninja
cat >"$tool" <<EOF
#!/bin/sh
# ODD_NINJA=fail fails every listing; ODD_NINJA=rename renames compile steps.
case "\$*" in
  *"-t targets"*|*"-t inputs"*)
    [ "\$ODD_NINJA" = fail ] && exit 1
    [ "\$ODD_NINJA" = rename ] && { "$ninja" "\$@" | sed 's/_COMPILER__/_COMPILE__/'; exit; } ;;
esac
exec "$ninja" "\$@"
EOF
chmod +x "$tool"
sed -i "s|^CMAKE_MAKE_PROGRAM:\([A-Z]*\)=.*|CMAKE_MAKE_PROGRAM:\1=$tool|" "$scratch/build/CMakeCache.txt"
expect 0 "" 1 ODD_NINJA= --
expect 1 "cannot check the warnings" 1 ODD_NINJA=fail --
expect 1 "cannot check the warnings" 1 ODD_NINJA=rename --

if [ $failures -gt 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
rm -rf "$scratch"

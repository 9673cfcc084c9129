#!/bin/sh
# Compiler launcher of every build folder (scripts/build.sh sets it): runs the
# compile command it is given, passes on what the compiler writes on standard
# error, and keeps that text beside the object as OBJECT.warnings (removed
# again when a later compile writes nothing).
#
# The compile commands themselves never turn warnings into errors: build/
# serves scripts/run.sh, which must run the app whatever a new compiler warns
# about, and scripts/test.sh, which must fail on every warning. Had the two
# built with different commands, each would recompile the whole folder after
# the other. With the same commands, scripts/build.sh with ORMIX_WERROR=1
# fails on the kept texts, so a warning of an object built earlier (and now
# up to date) still counts.
object=
previous=
for arg in "$@"; do
    [ "$previous" = -o ] && object=$arg
    previous=$arg
done
[ -n "$object" ] || exec "$@"

kept=$object.warnings
status=0
"$@" 2>"$kept.new" || status=$?
if [ -s "$kept.new" ]; then
    cat "$kept.new" >&2
    mv -f "$kept.new" "$kept"
else
    rm -f "$kept.new" "$kept"
fi
exit "$status"

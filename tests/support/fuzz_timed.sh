#!/bin/sh
# Usage: fuzz_timed.sh SECONDS GRACE FUZZER [ARG...]
#
# Runs the libFuzzer target FUZZER with ARGS for ORMIX_FUZZ_SECONDS seconds
# when the environment it runs in (ctest's, scripts/test.sh's) sets that, and
# for SECONDS, the build folder's default, otherwise. A time that is not a
# whole number from 1 to 2147483647 is refused: libFuzzer would take 0 for no
# limit, and reads the time into an int. The run is bounded here rather than
# by ctest, whose limit would have to know the time: libFuzzer ends a little
# after its time (the input it is on, its statistics), and a target still
# running GRACE seconds after it is stopped as hung (killed 10 s later if it
# ignores that), which fails the test.
set -eu
seconds=${ORMIX_FUZZ_SECONDS:-$1}
grace=$2
fuzzer=$3
shift 3
# Without leading zeros, which the shell's arithmetic reads as octal.
digits=${seconds#"${seconds%%[!0]*}"}
case $digits in
  "" | *[!0-9]* | ???????????*) valid=no ;;
  *) valid=yes; [ "$digits" -le 2147483647 ] || valid=no ;;
esac
if [ $valid = no ]; then
  echo "ORMIX_FUZZ_SECONDS must be a whole number of seconds from 1 to 2147483647, not '$seconds'" >&2
  exit 2
fi
# The target ends with the test. It stays in this process group
# (--foreground), which Ctrl+C at a terminal signals as a whole. It runs in
# the background, since a shell runs a trap only once its foreground command
# has ended: a signal to this shell alone (a runner's cancel) is passed on to
# it, and once it has ended this shell ends by the same signal.
timeout --foreground -k 10 $((digits + grace)) "$fuzzer" -max_total_time="$digits" "$@" &
target=$!
for signal in HUP INT TERM; do
  trap "kill -s $signal $target 2>/dev/null; wait $target; trap - $signal; kill -s $signal \$\$" $signal
done
status=0
wait $target || status=$?
if [ $status -eq 124 ]; then
  echo "$fuzzer was still running $grace s after its $digits s: stopped as hung" >&2
fi
exit $status

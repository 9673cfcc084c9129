#!/bin/sh
# Usage: fuzz_timed.sh SECONDS FUZZER [ARG...]
#
# Runs the libFuzzer target FUZZER with ARGS for ORMIX_FUZZ_SECONDS seconds
# when the environment it runs in (ctest's, scripts/test.sh's) sets that, and
# for SECONDS, the build folder's default, otherwise. A time that is not a
# whole number above 0 is refused: libFuzzer would take it for no limit.
set -eu
seconds=${ORMIX_FUZZ_SECONDS:-$1}
fuzzer=$2
shift 2
case $seconds in
  *[!0-9]*) valid=no ;;
  *[1-9]*) valid=yes ;;
  *) valid=no ;;
esac
if [ $valid = no ]; then
  echo "ORMIX_FUZZ_SECONDS must be a whole number of seconds above 0, not '$seconds'" >&2
  exit 2
fi
exec "$fuzzer" -max_total_time="$seconds" "$@"

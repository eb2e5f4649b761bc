#!/bin/bash
# Runs one test program again and again, pinned to the given CPUs, to meet
# a failure that comes by chance (a race between processes or threads).
#
#   tools/repeat_test.sh <runs> <cpus> <program> [arguments...]
#
# <cpus> is a taskset list ("0", "0,1"). Stops at the first failing run and
# keeps its output in repeat_test.<pid>.log in the current folder; prints
# the count of runs that passed in a row. To run beside a busy machine,
# start a load first, for example `taskset -c 1 sh -c 'while :; do :; done' &`.
# Environment variables (TEST_SEED, READERS_LOOKUP_PAUSE_US, ...) pass through.
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 <runs> <cpus> <program> [arguments...]" >&2
  exit 2
fi
runs=$1
cpus=$2
shift 2
log="repeat_test.$$.log"
for ((i = 1; i <= runs; i++)); do
  if ! taskset -c "$cpus" "$@" >"$log" 2>&1; then
    echo "run $i of $runs failed after $((i - 1)) passing runs; its output: $log"
    exit 1
  fi
done
rm -f "$log"
echo "$runs of $runs runs passed"

#!/usr/bin/env bash
# Runs the test suites of several builds at the same time (each with -j JOBS),
# each into its own log, then prints each log's summary and the output of
# any failed test. Fails when any suite fails. PRESET:LABEL runs only that
# build's tests with the label.
#   scripts/run-tests.sh JOBS PRESET[:LABEL]...
set -uo pipefail
jobs=$1
shift
pids=()
for suite in "$@"; do
  preset=${suite%%:*}
  filter=()
  [ "$suite" = "$preset" ] || filter=(-L "^${suite#*:}\$")
  log="build/$preset/tests.log"
  ctest --preset "$preset" -j "$jobs" "${filter[@]}" --output-on-failure >"$log" 2>&1 &
  pids+=($!)
done
status=0
i=0
for suite in "$@"; do
  preset=${suite%%:*}
  if wait "${pids[$i]}"; then
    echo "== $suite: $(grep -E 'tests passed' "build/$preset/tests.log")"
  else
    echo "== $suite: FAILED (build/$preset/tests.log)"
    grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ +Start +[0-9]+:' "build/$preset/tests.log"
    status=1
  fi
  i=$((i + 1))
done
exit $status

#!/usr/bin/env bash
# Runs the test suites of several builds at the same time (each with -j JOBS),
# each into its own log, then prints each log's summary and the output of
# any failed test. Fails when any suite fails. PRESET:LABEL runs only that
# build's tests with the label, PRESET:-LABEL all but those.
#   scripts/run-tests.sh JOBS PRESET[:[-]LABEL]...
set -uo pipefail
jobs=$1
shift
log_of() {
  local preset=${1%%:*} label=${1#*:}
  if [ "$1" = "$preset" ]; then
    echo "build/$preset/tests.log"
  else
    echo "build/$preset/tests-${label/#-/not-}.log"
  fi
}
pids=()
for suite in "$@"; do
  preset=${suite%%:*}
  label=${suite#*:}
  filter=()
  if [ "$suite" != "$preset" ]; then
    case $label in
      -*) filter=(-LE "^${label#-}\$") ;;
      *) filter=(-L "^${label}\$") ;;
    esac
  fi
  ctest --preset "$preset" -j "$jobs" "${filter[@]}" --output-on-failure >"$(log_of "$suite")" 2>&1 &
  pids+=($!)
done
status=0
i=0
for suite in "$@"; do
  log=$(log_of "$suite")
  if wait "${pids[$i]}"; then
    echo "== $suite: $(grep -E 'tests passed' "$log")"
  else
    echo "== $suite: FAILED ($log)"
    grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ +Start +[0-9]+:' "$log"
    status=1
  fi
  i=$((i + 1))
done
exit $status

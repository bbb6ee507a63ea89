#!/usr/bin/env bash
# Runs every fuzz target over its seed corpus for a set time and reports
# executions and findings per target. Inputs the fuzzer finds worth keeping
# go to WORK_DIR/<target>/corpus, findings to WORK_DIR/<target>/ (crash-*,
# timeout-*, oom-*); the committed seeds in fuzz/corpus are only read.
#   scripts/fuzz.sh BUILD_DIR SECONDS_PER_TARGET WORK_DIR
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-60}
work=${3:-$build/fuzz-runs}
targets=(options_fuzz console_line_fuzz colour_fuzz oled_fuzz small_fuzz)
status=0
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus"
  log="$work/$t/log.txt"
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=512 \
      -print_final_stats=1 -artifact_prefix="$work/$t/" "$work/$t/corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING: $(grep -m1 -E 'ERROR|finding:|runtime error' "$log" || echo 'see log') ($(ls "$work/$t" | grep -E '^(crash|timeout|oom|leak)-' | head -1))"
    status=1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  printf '%-18s %12s executions in %s s (%s/s): %s\n' "$t" "${execs:-?}" "$seconds" "${rate:-?}" "$result"
done
exit $status

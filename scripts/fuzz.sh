#!/usr/bin/env bash
# Runs every fuzz target over its seed corpus for a set time, all targets at
# the same time, and reports executions and findings per target. Inputs the
# fuzzer finds worth keeping go to WORK_DIR/<target>/corpus, findings to
# WORK_DIR/<target>/ (crash-*, timeout-*, oom-*); the committed seeds in
# fuzz/corpus are only read.
#   scripts/fuzz.sh BUILD_DIR SECONDS_PER_TARGET WORK_DIR
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-60}
work=${3:-$build/fuzz-runs}
targets=(options_fuzz console_line_fuzz colour_fuzz oled_fuzz small_fuzz capture_fuzz)

# One target's run; its report line goes to WORK_DIR/<target>/result.txt.
fuzz_one() {
  local t=$1 log="$work/$1/log.txt" result
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=512 \
      -print_final_stats=1 -artifact_prefix="$work/$t/" "$work/$t/corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING: $(grep -m1 -E 'ERROR|finding:|runtime error' "$log" || echo 'see log') ($(ls "$work/$t" | grep -E '^(crash|timeout|oom|leak)-' | head -1))"
  fi
  local execs rate
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  printf '%-18s %12s executions in %s s (%s/s): %s\n' "$t" "${execs:-?}" "$seconds" "${rate:-?}" "$result" \
    >"$work/$t/result.txt"
}

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus"
  rm -f "$work/$t/result.txt"
  fuzz_one "$t" &
  pids+=($!)
done
wait "${pids[@]}" || true
status=0
for t in "${targets[@]}"; do
  if [ -f "$work/$t/result.txt" ]; then
    cat "$work/$t/result.txt"
    grep -q ': no finding$' "$work/$t/result.txt" || status=1
  else
    echo "$t: no result (the run did not finish)"
    status=1
  fi
done
exit $status

#!/usr/bin/env bash
# Benchmarks of the virtual board: host cost of register accesses, pin
# writes and SPI bytes, then the runner's real-time factor on ticktimer over
# 60 s of virtual time.
#   scripts/bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build/host}
if [ -x "$build/bench/vboard_bench" ]; then
  "$build/bench/vboard_bench" --benchmark_min_time=0.5
else
  echo "no $build/bench/vboard_bench (Google Benchmark missing?)" >&2
fi
if [ -x "$build/ticktimer" ]; then
  out=$(mktemp -d)
  echo "== runner: ticktimer, 60 s of virtual time"
  "$build/ticktimer" --seconds 60 --out "$out/ticktimer"
  rm -rf "$out"
fi

#!/usr/bin/env bash
# Every benchmark of bench/ (Google Benchmark: host cost of register
# accesses, pin writes, SPI bytes, the links and the panel model), then
# every program as a whole process, in one table: virtual seconds of the
# run, wall seconds (the median of RUNS runs, start to exit, writing its
# outputs included) and their ratio. ticktimer runs once more for 60 s.
# Then the same programs' board images on the emulated processor (--elf).
#   scripts/bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build/host}
runs=${2:-5}
if [ -f "$build/benchmarks.txt" ]; then
  while read -r b; do
    [ -n "$b" ] || continue
    echo "== $b"
    "$build/bench/$b" --benchmark_min_time=0.2
  done < "$build/benchmarks.txt"
else
  echo "no $build/benchmarks.txt (Google Benchmark missing?)" >&2
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One program's row: PROGRAM LABEL [ARGS...]
row() {
  local prog=$1 label=$2
  shift 2
  local walls="" virt="" i t0 t1
  "$build/$prog" --out "$out/$prog" "$@" >/dev/null  # a warm-up, not counted
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s.%N)
    "$build/$prog" --out "$out/$prog" "$@" >"$out/summary.txt"
    t1=$(date +%s.%N)
    walls="$walls $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
    virt=$(sed -n '1s/^[^:]*: \([0-9.]*\) s virtual.*/\1/p' "$out/summary.txt")
  done
  local median
  median=$(echo "$walls" | tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ w[NR] = $1 } END { print (NR % 2) ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2 }')
  awk -v l="$label" -v v="$virt" -v w="$median" 'BEGIN { printf "%-16s %10.3f %10.3f %9.1fx\n", l, v, w, v / w }'
}
echo "== programs: whole process, median of $runs runs"
printf '%-16s %10s %10s %10s\n' program "virtual s" "wall s" ratio
while read -r prog; do
  [ -n "$prog" ] || continue
  row "$prog" "$prog"
done < "$build/programs.txt"
row ticktimer "ticktimer 60 s" --seconds 60
echo "== board images on the emulated Cortex-M7 (--elf): whole process, median of $runs runs"
printf '%-16s %10s %10s %10s\n' program "virtual s" "wall s" ratio
while read -r prog; do
  [ -n "$prog" ] || continue
  row "$prog" "$prog" --elf
done < "$build/programs.txt"

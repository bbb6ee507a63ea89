#!/usr/bin/env bash
# Runs every program's show on the virtual board and says where everything went.
#   scripts/show.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=${1:-build/host}
out=${2:-out}
mkdir -p "$out"
status=0
while read -r prog; do
  [ -n "$prog" ] || continue
  echo "== $prog"
  if ! "$build/$prog" --out "$out/$prog"; then
    echo "!! $prog failed" >&2
    status=1
  fi
  for f in "$out/$prog"/*; do
    if [ -d "$f" ]; then
      echo "   $f/: $(ls "$f" | wc -l) files"
    else
      echo "   $f"
    fi
  done
done < "$build/programs.txt"
if [ -d build/firmware ]; then
  echo "== firmware images"
  ls build/firmware/*.elf 2>/dev/null | while read -r elf; do
    base=${elf%.elf}
    echo "   $elf  ($(basename "$base").bin .hex .map .report.txt)"
  done
  ls build/firmware/*.o 2>/dev/null | sed 's/^/   object module: /' || true
fi
exit $status

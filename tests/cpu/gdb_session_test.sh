#!/usr/bin/env bash
# A debugger session on the emulated board: the program waits for GDB on a
# free loopback port; gdb-multiarch breaks in a drawing routine, shows its
# callers by name, reads a global, single-steps and detaches; the run then
# completes its pass.
#   gdb_session_test.sh PROGRAM ELF WORK_DIR
set -euo pipefail
program=$1 elf=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
"$program" --elf "$elf" --gdb 0 --out "$work/out" >"$work/run.out" 2>"$work/run.err" &
run=$!
trap 'kill $run 2>/dev/null || true' EXIT
port=""
for _ in $(seq 200); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$work/run.err" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the program never listened"; cat "$work/run.err"; exit 1; }

timeout 120 gdb-multiarch -batch -nx \
  -ex "set pagination off" -ex "set confirm off" \
  -ex "file $elf" -ex "target remote 127.0.0.1:$port" \
  -ex "break OLED_ShowChar" -ex "continue" -ex "bt" \
  -ex "print SystemCoreClock" -ex "print/x \$pc" -ex "stepi" -ex "print/x \$pc" \
  -ex "delete" -ex "detach" >"$work/gdb.log" 2>&1 || { cat "$work/gdb.log"; exit 1; }
status=0
wait $run || status=$?
trap - EXIT
cat "$work/gdb.log"
cat "$work/run.out"

fail() { echo "FAILED: $1"; exit 1; }
grep -q "Breakpoint 1, .*OLED_ShowChar" "$work/gdb.log" || fail "no stop at the breakpoint"
grep -q "in OLED_ShowString" "$work/gdb.log" || fail "bt does not name the caller"
grep -Eq "in main \(\)|main \(\) at" "$work/gdb.log" || fail "bt does not reach main"
grep -q "= 400000000" "$work/gdb.log" || fail "SystemCoreClock not read"
pcs=$(grep -Eo '^\$[0-9]+ = 0x[0-9a-f]+' "$work/gdb.log" | awk '{print $3}')
[ "$(echo "$pcs" | sort -u | wc -l)" -eq 2 ] || fail "stepi did not move the PC ($pcs)"
[ "$status" -eq 0 ] || fail "the run ended with $status"
grep -q "1 passes" "$work/run.out" || fail "the run did not complete its pass"
echo "gdb session passed"

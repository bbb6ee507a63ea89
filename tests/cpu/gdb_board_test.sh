#!/usr/bin/env bash
# gdb-multiarch against the emulated board, one scenario per argument:
#   breakpoints  a breakpoint in a drawing routine, its callers by name, a
#              global read, a single step, a detach; the run then completes
#              its pass
#   watch      a read watchpoint on a TIM3 register stops in the timer's
#              set-up, a write watchpoint on the tick counter that the
#              SysTick handler writes; monitor time and regs; a fifth
#              watchpoint is refused
#   models     on SPI2's receive register, a read watchpoint stops at the
#              core's read, and a write watchpoint never fires while the
#              font ROM's answers fill the register
#   reset      monitor reset halt in the middle of the show, then continue:
#              the screens after the reset are those of a fresh run
#   sessions   detach and reconnect while the run goes on, and kill; a
#              second client is turned away while one is attached; time
#              halted in the debugger does not count toward
#              --max-wall-seconds (the first client holds the target longer
#              than the limit, the run itself takes a fraction of it)
#   load       the IDE's launch sequence (extended-remote, monitor reset
#              halt, load, monitor reset halt) puts a second image into
#              flash, and its show runs
#   port       a second run asking for the port the first one listens on
#              is refused with the reason and exit status 2
#   restart    extended-remote run, kill and run again; run after the end
#              of the run starts a whole run again
#   gdb_board_test.sh HOST_DIR FIRMWARE_DIR WORK_DIR SCENARIO
set -euo pipefail
host=$1 firmware=$2 work=$3 scenario=$4
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "FAILED ($scenario): $1"
  exit 1
}

# start PROGRAM ARGS...: runs the program waiting for GDB; sets $run, $port.
# (The log is there before the program: the background job opens it only
# when it gets to run, and the first look for the port may come sooner.)
start() {
  : >"$work/run.err"
  "$host/$1" "${@:2}" --gdb 0 >"$work/run.out" 2>"$work/run.err" &
  run=$!
  trap 'kill $run 2>/dev/null || true' EXIT
  port=""
  for _ in $(seq 200); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$work/run.err" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { cat "$work/run.err"; fail "the program never listened"; }
}

# client NAME ELF: gdb-multiarch runs the commands on stdin (PORT replaced)
# into NAME.log. GDB gives up on a reply after 2 s by default, which a
# loaded machine can exceed: a late reply then answers the next packet.
client() {
  sed "s/PORT/$port/g" >"$work/$1.gdb"
  timeout 120 gdb-multiarch -batch -nx -ex "set pagination off" -ex "set confirm off" -ex "set remotetimeout 60" \
    -ex "file $2" \
    -x "$work/$1.gdb" >"$work/$1.log" 2>&1 || true
  cat "$work/$1.log"
}

# finish: waits for the run; sets $status.
finish() {
  status=0
  wait $run || status=$?
  trap - EXIT
  cat "$work/run.out" "$work/run.err"
}

expect() {  # expect FILE PATTERN WHAT
  grep -Eq "$2" "$1" || fail "$3"
}

# like_a_fresh_run: the screens after the run's last reset by the debugger
# are, picture for picture, those of a run of monolarge's image without it.
like_a_fresh_run() {
  "$host/monolarge" --elf "$firmware/monolarge.elf" --out "$work/fresh" >/dev/null
  local before
  before=$(sed -n 's/.*debugger: reset by .* after \([0-9]*\) screens.*/\1/p' "$work/run.out" | tail -n 1)
  [ -n "$before" ] || fail "the summary does not say where the reset happened"
  mapfile -t fresh < <(ls "$work/fresh/screens" | grep -v '@')
  mapfile -t after < <(ls "$work/out/screens" | grep -v '@' | tail -n +$((before + 1)))
  [ "${#after[@]}" -eq "${#fresh[@]}" ] || fail "${#after[@]} screens after the reset, ${#fresh[@]} in a fresh run"
  for i in "${!fresh[@]}"; do
    cmp -s "$work/fresh/screens/${fresh[$i]}" "$work/out/screens/${after[$i]}" ||
      fail "screen ${after[$i]} after the reset differs from ${fresh[$i]} of a fresh run"
  done
}

case $scenario in
breakpoints)
  start monolarge --elf "$firmware/monolarge.elf" --out "$work/out"
  client breakpoints "$firmware/monolarge.elf" <<'GDB'
target remote 127.0.0.1:PORT
break OLED_ShowChar
continue
bt
print SystemCoreClock
print/x $pc
stepi
print/x $pc
delete
detach
GDB
  finish
  log=$work/breakpoints.log
  expect "$log" "Breakpoint 1, .*OLED_ShowChar" "no stop at the breakpoint"
  expect "$log" "in OLED_ShowString" "bt does not name the caller"
  expect "$log" "in main \(\)|main \(\) at" "bt does not reach main"
  expect "$log" "= 400000000" "SystemCoreClock not read"
  pcs=$(grep -Eo '^\$[0-9]+ = 0x[0-9a-f]+' "$log" | awk '{print $3}')
  [ "$(echo "$pcs" | sort -u | wc -l)" -eq 2 ] || fail "stepi did not move the PC ($pcs)"
  [ "$status" -eq 0 ] || fail "the run ended with $status"
  expect "$work/run.out" "1 passes" "the run did not complete its pass"
  ;;
watch)
  start ticktimer --elf "$firmware/ticktimer.elf" --seconds 0.3 --out "$work/out"
  client watch "$firmware/ticktimer.elf" <<'GDB'
target remote 127.0.0.1:PORT
rwatch *(unsigned *)0x40000400
continue
bt
delete
watch '(anonymous namespace)::tick_ms'
continue
delete
monitor time
monitor regs tim3
watch *(int *)0x24000000
watch *(int *)0x24000010
watch *(int *)0x24000020
watch *(int *)0x24000030
watch *(int *)0x24000040
continue
GDB
  finish
  log=$work/watch.log
  expect "$log" "Hardware read watchpoint 1: .*0x40000400" "the read watchpoint was not set"
  expect "$log" "Value = 0" "the read watchpoint did not report"
  expect "$log" "in TIM3_Init .* at .*timer.cpp" "the read watchpoint did not stop in the timer's set-up"
  expect "$log" "Old value = 0" "the write watchpoint did not report the old value"
  expect "$log" "New value = 1" "the write watchpoint did not report the handler's write"
  expect "$log" "virtual time 0\.00[0-9]+ s since power-on; [0-9]+ cycles at 400\.0 MHz" "monitor time"
  expect "$log" "TIM3_PSC +0x40000428 += 0x00004e1f" "monitor regs TIM3"
  expect "$log" "Could not insert hardware watchpoint 7" "a fifth watchpoint was accepted"
  [ "$status" -eq 0 ] || fail "the run ended with $status"
  ;;
models)
  start tallpanel --elf "$firmware/tallpanel.elf" --seconds 0.7 --out "$work/out"
  client models "$firmware/tallpanel.elf" <<'GDB'
target remote 127.0.0.1:PORT
rwatch *(unsigned char *)0x40003830
continue
bt
delete
watch *(unsigned char *)0x40003830
continue
GDB
  finish
  expect "$work/models.log" "spi2_exchange \\(" "the read watchpoint did not stop at the core's read"
  ! grep -q "Hardware watchpoint 2: .*Old value" "$work/models.log" || fail "a model's write hit the watchpoint"
  expect "$work/models.log" "exited normally" "the run did not reach its end"
  expect "$work/run.out" "font ROM: [1-9][0-9]* reads" "the font ROM answered nothing while watched"
  [ "$status" -eq 0 ] || fail "the run ended with $status"
  ;;
reset)
  start monolarge --elf "$firmware/monolarge.elf" --out "$work/out"
  client reset "$firmware/monolarge.elf" <<'GDB'
target remote 127.0.0.1:PORT
break OLED_ShowString
continue
continue
continue
delete
monitor reset halt
maintenance flush register-cache
info symbol $pc
continue
GDB
  finish
  expect "$work/reset.log" "reset: the board is at power-on; the core waits at its reset vector" "monitor reset halt"
  # GDB reads the registers afresh after the flush: the PC is the reset
  # handler's first instruction.
  expect "$work/reset.log" "^Reset_Handler in section \.text" "the core does not wait at the reset vector"
  expect "$work/reset.log" "exited normally" "the run did not end after the reset"
  expect "$work/run.out" "debugger: reset by the debugger \(monitor reset\) at [0-9.]+ s of the run, after [0-9]+ screens" \
    "the summary does not say where the reset happened"
  [ "$status" -eq 0 ] || fail "the run ended with $status"
  like_a_fresh_run
  ;;
sessions)
  start monolarge --elf "$firmware/monolarge.elf" --seconds 60 --max-wall-seconds 5 --out "$work/out"
  client first "$firmware/monolarge.elf" <<GDB
target remote 127.0.0.1:PORT
break OLED_ShowChar
continue
shell gdb-multiarch -batch -nx -ex "target remote 127.0.0.1:PORT"
shell sleep 6
monitor time
delete
detach
GDB
  client second "$firmware/monolarge.elf" <<'GDB'
target remote 127.0.0.1:PORT
monitor time
bt
kill
GDB
  finish
  expect "$work/first.log" "Breakpoint 1, .*OLED_ShowChar" "the first client did not stop at its breakpoint"
  expect "$work/first.log" "another debugger is attached to this board; one at a time" \
    "a second client was not turned away with the reason"
  expect "$work/second.log" "virtual time [0-9.]+ s since power-on" "the second client got no answer"
  first_t=$(sed -n 's/^virtual time \([0-9.]*\) s.*/\1/p' "$work/first.log")
  second_t=$(sed -n 's/^virtual time \([0-9.]*\) s.*/\1/p' "$work/second.log")
  awk -v a="$first_t" -v b="$second_t" 'BEGIN { exit !(b > a) }' ||
    fail "the run did not go on between the sessions ($first_t s, then $second_t s)"
  expect "$work/second.log" "killed" "the second client's kill was not acknowledged"
  ! grep -q "wall-time limit" "$work/run.err" || fail "halted time counted toward the wall limit"
  expect "$work/run.out" "ended by the debugger" "the kill did not end the run"
  # At least the client's 6 s sleep; a loaded machine adds to it.
  expect "$work/run.out" "debugger: held the target for ([6-9]|[1-9][0-9]+)\." \
    "the summary does not say how long the target was held"
  [ "$status" -eq 0 ] || fail "the run ended with $status"
  ;;
load)
  start monolarge --elf "$firmware/ticktimer.elf" --out "$work/out"
  client load "$firmware/monolarge.elf" <<'GDB'
target extended-remote 127.0.0.1:PORT
monitor reset halt
load
monitor reset halt
break main
continue
bt
delete
continue
GDB
  finish
  expect "$work/load.log" "Loading section \.text" "load wrote nothing"
  expect "$work/load.log" "Breakpoint 1, main \(\)" "the loaded image did not reach main"
  expect "$work/load.log" "exited normally" "the loaded image did not run to the end"
  [ "$status" -eq 0 ] || fail "the run ended with $status"
  like_a_fresh_run
  ;;
port)
  start ticktimer --elf "$firmware/ticktimer.elf" --out "$work/out"
  taken=0
  "$host/ticktimer" --elf "$firmware/ticktimer.elf" --gdb "$port" --out "$work/second" >"$work/second.out" 2>&1 || taken=$?
  cat "$work/second.out"
  kill $run
  wait $run || true
  trap - EXIT
  [ "$taken" -eq 2 ] || fail "a taken port gave exit status $taken"
  expect "$work/second.out" "^ticktimer: --gdb $port: cannot listen on 127\.0\.0\.1:$port: Address already in use$" \
    "no clear line for the taken port"
  ;;
restart)
  start ticktimer --elf "$firmware/ticktimer.elf" --out "$work/out"
  client restart "$firmware/ticktimer.elf" <<'GDB'
target extended-remote 127.0.0.1:PORT
break main
continue
kill
run
monitor time
bt
delete
continue
break main
run
detach
GDB
  finish
  expect "$work/restart.log" "Breakpoint 1, main \(\)" "no stop at main"
  expect "$work/restart.log" "killed" "kill was not acknowledged"
  [ "$(grep -c 'Breakpoint 1, main ()' "$work/restart.log")" -eq 2 ] || fail "run did not start the image again"
  expect "$work/restart.log" "virtual time 0\.000" "run did not power the board on again"
  expect "$work/restart.log" "exited normally" "the run did not reach its end"
  expect "$work/restart.log" "Breakpoint 2, main \(\)" "run after the end did not start the image again"
  [ "$status" -eq 0 ] || fail "the run ended with $status"
  ;;
*) fail "no scenario $scenario" ;;
esac
echo "gdb $scenario passed"

#!/usr/bin/env bash
# `make check`: the three host builds at once, each suite started as soon as
# what it runs is built, all into logs (build/<preset>/build.log and
# tests.log), then a summary; fails when anything fails.
#   - host build: the converters, then the firmware images (built with them),
#     then the programs and the tests only this build runs; its suite
#     (label optimised_only) when these and the firmware are done;
#   - sanitizer build: the programs first, and while the rest builds its
#     golden tests (whole shows under the sanitizers, the longest tests);
#     then its other tests (every test but the host build's), once the
#     firmware images they run are there too;
#   - fuzz build, then each fuzz target for 10 s.
# The fuzz build runs at a lower priority: it takes the cores the other two
# leave (the host build is small and its suite has the longest tests, the
# sanitizer build and its suite are the longest chain; the fuzz runs take
# 10 s at the end, at the normal priority).
#   scripts/check.sh JOBS
set -uo pipefail
jobs=$1
mkdir -p build

# Runs a step into a log; on failure prints the command, its exit status
# and its errors, and fails. A build's errors are the failed commands the
# build tool names (ninja's "FAILED:" with what follows, CMake's "CMake
# Error"), which a parallel build may have printed long before its end; the
# log's last lines follow in any case.
step() {
  local log=$1 start status
  shift
  start=$(($(wc -l <"$log") + 1))
  "$@" >>"$log" 2>&1
  status=$?
  if [ $status -ne 0 ]; then
    echo "!! failed (exit $status): $* (log: $log)" >&2
    tail -n +"$start" "$log" | grep -vE '^\[[0-9]+/[0-9]+\] ' | grep -E -A 30 '^FAILED: |CMake Error|error:' |
      head -n 120 >&2
    echo "-- the log's last lines:" >&2
    tail -n +"$start" "$log" | tail -n 15 >&2
    return 1
  fi
}

for preset in host host-asan fuzz firmware; do
  mkdir -p "build/$preset"
  : >"build/$preset/build.log"
done
rm -f build/firmware/check-built build/host-asan/check-built build/host-asan/tests.summary build/host-asan/golden.summary
step build/host/build.log cmake --preset host || exit 1
step build/firmware/build.log cmake --preset firmware || exit 1

(
  step build/host/build.log cmake --build --preset host -j "$jobs" --target host_tools &&
    step build/firmware/build.log cmake --build --preset firmware -j "$jobs" &&
    touch build/firmware/check-built &&
    step build/host/build.log cmake --build --preset host -j "$jobs" --target optimised_suite &&
    echo "-- host build and firmware images built (${SECONDS} s)"
) &
host=$!
# (With the programs, the tests' precompiled headers, which every test
# source waits for: they have nothing to wait for themselves.)
test_headers="test_pch_UTF-8 test_pch_GBK test_pch_firmware"
(
  step build/host-asan/build.log cmake --preset host-asan &&
    step build/host-asan/build.log cmake --build --preset host-asan -j "$jobs" --target show_programs $test_headers ||
    exit 1
  scripts/run-tests.sh "$jobs" host-asan:golden >build/host-asan/golden.summary 2>&1 &
  golden=$!
  status=0
  step build/host-asan/build.log cmake --build --preset host-asan -j "$jobs" || status=1
  if [ $status -eq 0 ]; then
    touch build/host-asan/check-built
    echo "-- sanitizer build built (${SECONDS} s)"
    # The fault and debugger tests run the firmware images.
    while [ ! -f build/firmware/check-built ] && kill -0 $host 2>/dev/null; do sleep 1; done
    if [ -f build/firmware/check-built ]; then
      scripts/run-tests.sh "$jobs" host-asan:-golden >build/host-asan/tests.summary 2>&1 || status=1
    else
      echo "!! sanitizer suite not run: the firmware images were not built (above)" >&2
      status=1
    fi
  fi
  wait $golden || status=1
  exit $status
) &
asan=$!
(
  mkdir -p build/fuzz/check-runs
  step build/fuzz/build.log cmake --preset fuzz &&
    step build/fuzz/build.log nice -n 10 cmake --build --preset fuzz -j "$jobs" &&
    echo "-- fuzz targets built (${SECONDS} s)" &&
    scripts/fuzz.sh build/fuzz 10 build/fuzz/check-runs >build/fuzz/check-runs/summary.txt 2>&1
) &
fuzz=$!

status=0
host_built=0
if wait $host; then
  host_built=1
  scripts/run-tests.sh "$jobs" host:optimised_only >build/host/tests.summary 2>&1 || status=1
  cat build/host/tests.summary
else
  status=1
fi
wait $asan || status=1
# Every host test in one of the suites: asked of both builds' test lists,
# so only once both are built (either may be done first).
if [ $host_built -eq 1 ] && [ -f build/host-asan/check-built ]; then
  scripts/check-suites.py build/host build/host-asan optimised_only || status=1
fi
for f in build/host-asan/golden.summary build/host-asan/tests.summary; do
  if [ -f "$f" ]; then cat "$f"; else echo "== $f: not written (a step before it failed, above)"; fi
done
echo "-- test suites done (${SECONDS} s)"
wait $fuzz || status=1
echo "== fuzz targets, 10 s each"
if [ -f build/fuzz/check-runs/summary.txt ]; then
  cat build/fuzz/check-runs/summary.txt
else
  echo "no fuzz run (the fuzz build failed, above)"
fi
exit $status

# The fast paths against the reference: a program run as it always runs and
# again with --exact-polling (every poll made at its modelled cost, no idle
# stepping) must give the same frames, LED levels, console bytes and screens,
# and every trace line's and LED change's time may differ by at most
# BOUND_NS; the screens' times (their names, in ms) by at most 1 ms, the
# rounding of a difference that small.
#   cmake -DPROGRAM=... -DRUN_ARGS="--seconds 0.5" -DBOUND_NS=2000 -DWORK=dir -P reference_test.cmake
separate_arguments(run_args UNIX_COMMAND "${RUN_ARGS}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# Both runs at once (the reference is the slow one): each run's summary
# into a file of its own, the exit statuses into another.
execute_process(COMMAND sh -c [=[
work=$1
shift
"$@" --out "$work/fast" --trace "$work/fast.trace" >"$work/fast.summary" &
fast=$!
"$@" --exact-polling --out "$work/exact" --trace "$work/exact.trace" >"$work/exact.summary"
exact=$?
wait $fast
echo "$? $exact" >"$work/status"
]=] sh ${WORK} ${PROGRAM} ${run_args})
file(READ ${WORK}/status status)
string(STRIP "${status}" status)
separate_arguments(status UNIX_COMMAND "${status}")
foreach(mode fast exact)
  file(READ ${WORK}/${mode}.summary summary)
  message(STATUS "${mode}: ${summary}")
  # A bit-banged link's timing line: the fast run's decoder takes whole
  # bytes, the reference's every edge; the figures must be the same.
  string(REGEX MATCHALL "[a-z]+ link: [^\n]*" link_${mode} "${summary}")
  list(POP_FRONT status rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} (${mode}) ended with ${rc}")
  endif()
endforeach()

# Line by line (a colour show's trace has millions): the same text after the
# time stamp, the stamps at most BOUND_NS apart.
function(compare_timed what fast exact separator)
  # Files the same byte for byte differ by no time at all (a colour pass's
  # trace is millions of lines, too many to walk for nothing).
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${fast} ${exact} RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    message(STATUS "${what}: largest time difference 0 ns (the same file)")
    return()
  endif()
  execute_process(
    COMMAND paste -d "|" ${fast} ${exact}
    COMMAND awk -F "|" -v sep=${separator} -v bound=${BOUND_NS} [=[
      {
        if ($1 == "" || $2 == "") { print "line " NR ": one run has more lines"; bad = 1; exit }
        i = index($1, sep); j = index($2, sep)
        if (substr($1, i) != substr($2, j)) { print "line " NR " differs beyond its time: " $1 " / " $2; bad = 1; exit }
        d = substr($1, 1, i - 1) - substr($2, 1, j - 1)
        if (d < 0) d = -d
        if (d > max) { max = d; at = NR }
      }
      END {
        if (bad) exit 1
        print "largest time difference " max + 0 " ns (line " at + 0 ")"
        if (max > bound) exit 1
      }]=]
    RESULT_VARIABLE rc OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE)
  message(STATUS "${what}: ${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}: the fast run is not the reference's within ${BOUND_NS} ns")
  endif()
endfunction()
compare_timed(trace ${WORK}/fast.trace ${WORK}/exact.trace " ")
compare_timed(led.csv ${WORK}/fast/led.csv ${WORK}/exact/led.csv ",")

if(NOT link_fast STREQUAL link_exact)
  message(FATAL_ERROR "the link timing differs from the reference's: ${link_fast} / ${link_exact}")
endif()

file(READ ${WORK}/fast/console.txt fast_console HEX)
file(READ ${WORK}/exact/console.txt exact_console HEX)
if(NOT fast_console STREQUAL exact_console)
  message(FATAL_ERROR "the console bytes differ")
endif()

file(GLOB fast_screens RELATIVE ${WORK}/fast/screens ${WORK}/fast/screens/*ms.png)
file(GLOB exact_screens RELATIVE ${WORK}/exact/screens ${WORK}/exact/screens/*ms.png)
list(LENGTH fast_screens n)
list(LENGTH exact_screens n_exact)
if(NOT n EQUAL n_exact)
  message(FATAL_ERROR "${n} screens against the reference's ${n_exact}")
endif()
if(n GREATER 0)
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    list(GET fast_screens ${i} a)
    list(GET exact_screens ${i} b)
    string(REGEX REPLACE "^[0-9]+-([0-9]+)ms\\.png$" "\\1" ta ${a})
    string(REGEX REPLACE "^[0-9]+-([0-9]+)ms\\.png$" "\\1" tb ${b})
    math(EXPR d "${ta} - ${tb}")
    if(d GREATER 1 OR d LESS -1)
      message(FATAL_ERROR "screen ${a} against the reference's ${b}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/fast/screens/${a} ${WORK}/exact/screens/${b}
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "screen ${a} differs from the reference's ${b}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${WORK})

# The board image on the emulated processor against the host build: one
# pass of a program on each backend must give the same frames in the same
# order (link, kind and bytes of every trace line, the font ROM's answers
# included), the same LED levels, the same console bytes and the same
# screens pixel for pixel; only times may differ.
#   cmake -DPROGRAM=... -DELF=... [-DRUN_ARGS="--seconds 3"] -DWORK=dir -DCOMPARE=tool -P backend_equivalence_test.cmake
if(NOT EXISTS ${ELF})
  message(FATAL_ERROR "no board image ${ELF}: build the firmware first (make firmware)")
endif()
if(NOT RUN_ARGS)
  set(RUN_ARGS "--passes 1")
endif()
separate_arguments(run_args UNIX_COMMAND "${RUN_ARGS}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(backend native arm)
  set(extra "")
  if(backend STREQUAL "arm")
    set(extra --elf ${ELF})
  endif()
  execute_process(COMMAND ${PROGRAM} ${run_args} --out ${WORK}/${backend} --trace ${WORK}/${backend}.trace ${extra}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE summary)
  message(STATUS "${backend}: ${summary}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} (${backend}) ended with ${rc}")
  endif()
endforeach()

# Everything but the time stamps.
function(untimed_lines file out)
  file(STRINGS ${file} lines)
  list(TRANSFORM lines REPLACE "^[0-9]+ " "")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
untimed_lines(${WORK}/native.trace native_trace)
untimed_lines(${WORK}/arm.trace arm_trace)
list(LENGTH native_trace n)
if(NOT native_trace STREQUAL arm_trace)
  message(FATAL_ERROR "the traces differ beyond their times (${WORK}/native.trace, ${WORK}/arm.trace)")
endif()

file(READ ${WORK}/native/console.txt native_console HEX)
file(READ ${WORK}/arm/console.txt arm_console HEX)
if(NOT native_console STREQUAL arm_console)
  message(FATAL_ERROR "the console bytes differ")
endif()

function(led_levels dir out)
  file(STRINGS ${dir}/led.csv lines)
  list(TRANSFORM lines REPLACE "^[0-9]+," "")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
led_levels(${WORK}/native native_led)
led_levels(${WORK}/arm arm_led)
if(NOT native_led STREQUAL arm_led)
  message(FATAL_ERROR "the LED level sequences differ")
endif()

if(EXISTS ${WORK}/native/screens)
  execute_process(COMMAND ${COMPARE} --any-time ${WORK}/arm/screens ${WORK}/native/screens ${WORK}/diff
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the screens differ (diff images in ${WORK}/diff)")
  endif()
endif()
message(STATUS "${n} trace lines, console, LED levels and screens equal")

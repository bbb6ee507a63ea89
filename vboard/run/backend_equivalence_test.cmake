# The board image on the emulated processor against the host build: one
# pass of a program on each backend must give the same frames in the same
# order (link, kind and bytes of every trace line, the font ROM's answers
# included), the same LED levels, the same console bytes and the same
# screens pixel for pixel; only times may differ. With GOLDEN, the host
# build's screens must also be the reviewed ones.
#   cmake -DPROGRAM=... -DELF=... [-DRUN_ARGS="--seconds 3"] [-DGOLDEN=dir] -DWORK=dir -DCOMPARE=tool
#         -P backend_equivalence_test.cmake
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

if(GOLDEN AND EXISTS ${WORK}/native/screens)
  execute_process(COMMAND ${COMPARE} ${WORK}/native/screens ${GOLDEN} ${WORK}/golden-diff RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host build's screens differ from ${GOLDEN} (diff images in ${WORK}/golden-diff)")
  endif()
endif()

# Everything but the time stamps. A pass of a colour show has millions of
# trace lines, too many for CMake's lists: the stamps are cut off and the
# rest compared as files.
foreach(backend native arm)
  execute_process(COMMAND cut -d " " -f 2- ${WORK}/${backend}.trace OUTPUT_FILE ${WORK}/${backend}.untimed
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cut failed on ${WORK}/${backend}.trace")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/native.untimed ${WORK}/arm.untimed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the traces differ beyond their times (${WORK}/native.trace, ${WORK}/arm.trace)")
endif()
file(SIZE ${WORK}/native.untimed untimed_bytes)
file(REMOVE ${WORK}/native.untimed ${WORK}/arm.untimed)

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
message(STATUS "traces (${untimed_bytes} bytes without times), console, LED levels and screens equal")

# The board image on the emulated processor against the host build: one
# pass of a program on each backend must give the same frames in the same
# order (link, kind and bytes of every trace line, the font ROM's answers
# included), the same LED levels, the same console bytes and the same
# screens pixel for pixel (file for file: one encoder writes both runs'
# screens, so the same pixels are the same bytes); only times may differ.
# With GOLDEN, the host build's run must also meet --expect-screens GOLDEN. With ARM_SECONDS, the
# emulated processor runs only the first ARM_SECONDS of virtual time, and
# what it gave must be the start of the host build's pass: every trace line
# but the last (the run may stop inside a frame), the console and LED
# levels, every screen but the last (the end of the run captures the glass
# as it is).
#   cmake -DPROGRAM=... -DELF=... [-DRUN_ARGS="--seconds 3"] [-DARM_SECONDS=s] [-DGOLDEN=dir] -DWORK=dir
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
  set(args ${run_args})
  if(backend STREQUAL "arm")
    if(ARM_SECONDS)
      set(args --seconds ${ARM_SECONDS})
    endif()
    list(APPEND args --elf ${ELF})
  elseif(GOLDEN)
    list(APPEND args --expect-screens ${GOLDEN})
  endif()
  execute_process(COMMAND ${PROGRAM} ${args} --out ${WORK}/${backend} --trace ${WORK}/${backend}.trace
                  RESULT_VARIABLE rc OUTPUT_VARIABLE summary)
  message(STATUS "${backend}: ${summary}")
  if(rc EQUAL 3)
    message(FATAL_ERROR "the host build's screens are not those of ${GOLDEN} (diff images in ${WORK}/native/screens)")
  elseif(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} (${backend}) ended with ${rc}")
  endif()
endforeach()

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
if(ARM_SECONDS)
  # The start of the pass: as many lines of each as the emulated run gave, but its last.
  execute_process(COMMAND wc -l ${WORK}/arm.untimed OUTPUT_VARIABLE count)
  string(REGEX MATCH "[0-9]+" count "${count}")
  math(EXPR count "${count} - 1")
  foreach(backend native arm)
    execute_process(COMMAND head -n ${count} ${WORK}/${backend}.untimed OUTPUT_FILE ${WORK}/${backend}.compared)
    file(RENAME ${WORK}/${backend}.compared ${WORK}/${backend}.untimed)
  endforeach()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/native.untimed ${WORK}/arm.untimed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the traces differ beyond their times (${WORK}/native.trace, ${WORK}/arm.trace)")
endif()
file(SIZE ${WORK}/native.untimed untimed_bytes)
execute_process(COMMAND grep -c "^rom R " ${WORK}/native.untimed OUTPUT_VARIABLE rom_reads OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE ${WORK}/native.untimed ${WORK}/arm.untimed)

file(READ ${WORK}/native/console.txt native_console HEX)
file(READ ${WORK}/arm/console.txt arm_console HEX)
if(ARM_SECONDS)
  string(LENGTH "${arm_console}" length)
  string(SUBSTRING "${native_console}" 0 ${length} native_console)
endif()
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
if(ARM_SECONDS)
  list(LENGTH arm_led length)
  list(SUBLIST native_led 0 ${length} native_led)
endif()
if(NOT native_led STREQUAL arm_led)
  message(FATAL_ERROR "the LED level sequences differ")
endif()

# The 1:1 screens of each run in order (scaled copies repeat them); with
# ARM_SECONDS every screen of the emulated run but its last (the end of the
# run captures the glass as it is), beside the host build's first ones.
set(screens_compared 0)
if(EXISTS ${WORK}/native/screens)
  foreach(backend native arm)
    file(GLOB ${backend}_files RELATIVE ${WORK}/${backend}/screens ${WORK}/${backend}/screens/*-*ms.png)
    list(SORT ${backend}_files)
  endforeach()
  list(LENGTH arm_files screens_compared)
  list(LENGTH native_files native_count)
  if(ARM_SECONDS)
    math(EXPR screens_compared "${screens_compared} - 1")
    if(screens_compared LESS 1)
      message(FATAL_ERROR "no whole screen in the first ${ARM_SECONDS} s of the emulated run")
    endif()
  elseif(NOT screens_compared EQUAL native_count)
    message(FATAL_ERROR "the emulated run has ${screens_compared} screens, the host build's ${native_count}")
  endif()
  math(EXPR last "${screens_compared} - 1")
  foreach(i RANGE ${last})
    list(GET arm_files ${i} a)
    list(GET native_files ${i} b)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/arm/screens/${a} ${WORK}/native/screens/${b}
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "the screens differ: ${WORK}/arm/screens/${a} and ${WORK}/native/screens/${b} "
                          "(--expect-screens ${WORK}/native/screens --expect-tolerance 1000000 on the emulated run shows where)")
    endif()
  endforeach()
endif()
if(ARM_SECONDS)
  set(what "the first ${ARM_SECONDS} s of the pass")
else()
  set(what "the whole run")
endif()
message(STATUS "${what}: traces (${untimed_bytes} bytes without times, ${rom_reads} font ROM reads), "
               "console, LED levels and ${screens_compared} screens equal")

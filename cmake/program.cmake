# Building blocks shared by every CMakeLists of the tree.

option(SANITIZE "host build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(FUZZ "host build of the fuzz targets (clang, libFuzzer)" OFF)

# `make check` runs the sanitizer build's suite, which has every test but
# those too slow or meaningless under the sanitizers; those carry this label
# in the optimised host build, which runs only them. Their executables are
# listed in OPTIMISED_ONLY_TARGETS, so that the host build need not build the
# tests the sanitizer build already runs.
#   optimised_only_tests(test... [TARGETS target...])
set(OPTIMISED_ONLY_LABEL optimised_only)
function(optimised_only_tests)
  cmake_parse_arguments(O "" "" "TARGETS" ${ARGN})
  if(O_UNPARSED_ARGUMENTS)
    set_tests_properties(${O_UNPARSED_ARGUMENTS} PROPERTIES LABELS ${OPTIMISED_ONLY_LABEL})
  endif()
  set_property(GLOBAL APPEND PROPERTY OPTIMISED_ONLY_TARGETS ${O_TARGETS})
endfunction()

# CTest starts the tests with the highest COST first; on a fresh tree it
# has no times of earlier runs, so a test that takes many seconds says so
# (about its seconds in the build it runs in), lest it start last and run
# on alone while the other cores idle.
#   long_test_cost(seconds test...)
function(long_test_cost seconds)
  set_tests_properties(${ARGN} PROPERTIES COST ${seconds})
endfunction()

# Flags for every target of ours (not for third-party code).
function(project_target_flags target)
  if(FIRMWARE_BUILD)
    target_compile_definitions(${target} PRIVATE CHIP_BOARD=1)
    # -g: debug information for GDB on the emulated board (the code is the same).
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-volatile -g
      $<$<COMPILE_LANGUAGE:CXX>:-fcallgraph-info=su>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    if(FUZZ)
      # Every object of the fuzz build carries libFuzzer's coverage and both
      # sanitizers, float-to-integer overflow included (GCC has no check for it).
      # (-Wno-section: clang alone objects to the vector table's section on its definition only.)
      target_compile_options(${target} PRIVATE -Wno-section -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
        -fno-sanitize-recover=all -fno-omit-frame-pointer)
      target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
    elseif(SANITIZE)
      target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
      target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
  endif()
endfunction()

set(FIRMWARE_STDIO_HEADER ${CMAKE_SOURCE_DIR}/vboard/include/vboard/firmware_stdio.h)

# A firmware module: sources compiled for the board or for the host.
# Object libraries, so that strong handlers always override the weak
# defaults of the vector table (archives would not be searched for them).
#   firmware_module(name SOURCES ... [INCLUDES ...] [DEFINES ...] [DEPENDS target...])
function(firmware_module name)
  cmake_parse_arguments(M "" "" "SOURCES;INCLUDES;DEFINES;DEPENDS" ${ARGN})
  add_library(${name} OBJECT ${M_SOURCES})
  project_target_flags(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${M_INCLUDES})
  if(M_DEFINES)
    target_compile_definitions(${name} PUBLIC ${M_DEFINES})
  endif()
  # Every module sees the chip layer's and the board support's headers, and
  # the display controllers' command names.
  target_include_directories(${name} PUBLIC
    ${CMAKE_SOURCE_DIR}/firmware/chip ${CMAKE_SOURCE_DIR}/registers/include ${CMAKE_SOURCE_DIR}/firmware/system)
  target_link_libraries(${name} PUBLIC display_commands chip_registers)
  if(NOT FIRMWARE_BUILD)
    # On the host, printf and fputc of the firmware reach the USART1 model
    # rather than the host's standard output (vboard_printf formats, then
    # calls the firmware's own fputc, renamed fw_fputc): see firmware_stdio.h.
    # A test target whose precompiled header starts with it (FIRMWARE_STDIO_IN_PCH)
    # gets it from there: GCC uses a precompiled header only when it is the first include.
    target_compile_options(${name} PUBLIC
      "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:FIRMWARE_STDIO_IN_PCH>>>:-include${FIRMWARE_STDIO_HEADER}>")
  endif()
  foreach(dep ${M_DEPENDS})
    target_link_libraries(${name} PUBLIC ${dep})
  endforeach()
endfunction()

# A program: its own sources plus firmware modules.
#   add_program(name SOURCES ... MODULES objlib... [WIRING vboard-module-lib])
# Firmware build: build/firmware/<name>.elf with .bin, .hex, .map, a size
# report and a stack-depth report. Host build: build/host/<name>, the
# program on the virtual board (the runner supplies the process's main and
# calls the firmware's main, renamed firmware_main).
function(add_program name)
  cmake_parse_arguments(P "" "WIRING" "SOURCES;MODULES" ${ARGN})
  if(FIRMWARE_BUILD)
    add_executable(${name} ${P_SOURCES})
    project_target_flags(${name})
    set_target_properties(${name} PROPERTIES SUFFIX ".elf" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_libraries(${name} PRIVATE ${P_MODULES} fw_board)
    target_link_options(${name} PRIVATE
      -T${CMAKE_SOURCE_DIR}/firmware/chip/board/stm32h743.ld
      -Wl,-Map=${CMAKE_BINARY_DIR}/${name}.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/firmware/chip/board/stm32h743.ld)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/${name}.bin
      COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/${name}.hex
      COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/firmware_report.py
              --elf $<TARGET_FILE:${name}> --name ${name} --build-dir ${CMAKE_BINARY_DIR}
              --out ${CMAKE_BINARY_DIR}/${name}.report.txt
      VERBATIM)
  else()
    add_executable(${name} ${P_SOURCES})
    project_target_flags(${name})
    target_compile_definitions(${name} PRIVATE main=firmware_main)
    target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/vboard/include/vboard/firmware_stdio.h)
    # ENABLE_EXPORTS: the modules the runner loads use the program's board.
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} ENABLE_EXPORTS ON)
    if(NOT P_WIRING)
      set(P_WIRING vboard_module_none)
    endif()
    target_link_libraries(${name} PRIVATE ${P_MODULES} fw_board ${P_WIRING} vboard_runner)
    set_property(GLOBAL APPEND PROPERTY HOST_PROGRAMS ${name})
  endif()
endfunction()

# Runs one of our converters at build time. In the host build the tool is
# a target of this build; the firmware build uses the host build's tools.
#   run_tool(TOOL name OUTPUT file... ARGS ... [DEPENDS file...] [COMMENT text])
function(run_tool)
  cmake_parse_arguments(T "" "TOOL;COMMENT" "OUTPUT;ARGS;DEPENDS" ${ARGN})
  if(FIRMWARE_BUILD)
    set(tool_path ${HOST_TOOLS_DIR}/${T_TOOL})
    set(tool_dep ${tool_path})
  else()
    set(tool_path $<TARGET_FILE:${T_TOOL}>)
    set(tool_dep ${T_TOOL})
  endif()
  add_custom_command(OUTPUT ${T_OUTPUT}
    COMMAND ${tool_path} ${T_ARGS}
    DEPENDS ${tool_dep} ${T_DEPENDS}
    COMMENT "${T_COMMENT}"
    VERBATIM)
endfunction()

# A test of an object module's symbol table (object_symbols.cmake): the
# source is compiled here with the cross compiler and the firmware build's
# flags, then read with the cross nm. With FIRMWARE_OBJECT the firmware
# build's own copy is checked too, by a second test (<name>_firmware_build)
# that skips while that build is not there. Without the cross compiler both
# tests skip with a message.
#   add_object_symbol_test(name SOURCE file OBJECT out.o
#     DEFINED sym... UNDEFINED sym... [DATA_SIZES sym=bytes...]
#     [INCLUDES dir...] [OPTIONS flag...] [DEPENDS file-or-target...]
#     [FIRMWARE_OBJECT path])
include_guard(GLOBAL)

find_program(ARM_GXX arm-none-eabi-g++)
find_program(ARM_NM arm-none-eabi-nm)

function(add_object_symbol_test name)
  cmake_parse_arguments(O "" "SOURCE;OBJECT;FIRMWARE_OBJECT"
    "DEFINED;UNDEFINED;DATA_SIZES;INCLUDES;OPTIONS;DEPENDS" ${ARGN})
  set(tests ${name})
  if(O_FIRMWARE_OBJECT)
    list(APPEND tests ${name}_firmware_build)
  endif()
  if(NOT ARM_GXX OR NOT ARM_NM)
    message(STATUS "${name}: skipped, no arm-none-eabi-g++/nm")
    foreach(test ${tests})
      add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: no arm-none-eabi-g++/nm")
      set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
    endforeach()
    return()
  endif()

  add_custom_command(OUTPUT ${O_OBJECT}
    COMMAND ${ARM_GXX} -mcpu=cortex-m7 -mthumb -mfpu=fpv5-d16 -mfloat-abi=hard --specs=picolibc.specs
            -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti -fno-threadsafe-statics
            -fno-use-cxa-atexit -Os -std=c++20 -DCHIP_BOARD=1 -Wall -Wextra -Werror -Wno-volatile
            ${O_OPTIONS} "-I$<JOIN:${O_INCLUDES},;-I>"
            -c ${O_SOURCE} -o ${O_OBJECT}
    DEPENDS ${O_SOURCE} ${O_DEPENDS}
    COMMENT "${O_OBJECT} with the cross compiler, for its symbol test"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${name}_object ALL DEPENDS ${O_OBJECT})

  list(JOIN O_DEFINED "," defined)
  list(JOIN O_UNDEFINED "," undefined)
  list(JOIN O_DATA_SIZES "," data_sizes)
  set(check -DNM=${ARM_NM} -DDEFINED=${defined} -DUNDEFINED=${undefined} -DDATA_SIZES=${data_sizes})
  set(script ${CMAKE_SOURCE_DIR}/cmake/object_symbols.cmake)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} ${check} -DOBJECT=${O_OBJECT} -P ${script})
  if(O_FIRMWARE_OBJECT)
    add_test(NAME ${name}_firmware_build
      COMMAND ${CMAKE_COMMAND} ${check} -DOBJECT=${O_FIRMWARE_OBJECT} -DOPTIONAL=1 -P ${script})
    set_tests_properties(${name}_firmware_build PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
  endif()
endfunction()

# Checks the symbol table of a relocatable object module: it defines exactly
# the expected global symbols and leaves exactly the expected ones to the
# program it is linked into, every name unmangled (C linkage). Optionally
# some defined symbols must be initialised data of a given size.
#   cmake -DNM=arm-none-eabi-nm -DOBJECT=x.o -DDEFINED=a,b -DUNDEFINED=c,d
#         [-DDATA_SIZES=a=1024,b=16] [-DOPTIONAL=1] -P object_symbols.cmake
# Lists are comma-separated. With OPTIONAL a missing object is a skip
# ("SKIPPED:" on the output), not a failure.
get_filename_component(object_name "${OBJECT}" NAME)
if(NOT EXISTS "${OBJECT}")
  if(OPTIONAL)
    message("SKIPPED: no object module at ${OBJECT} (build the firmware first)")
    return()
  endif()
  message(FATAL_ERROR "no object module at ${OBJECT}")
endif()
execute_process(COMMAND ${NM} -g "${OBJECT}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()

set(defined "")
set(undefined "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line ${lines})
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    if(CMAKE_MATCH_1 STREQUAL "U")
      list(APPEND undefined "${CMAKE_MATCH_2}")
    else()
      list(APPEND defined "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(SORT defined)
list(SORT undefined)

string(REPLACE "," ";" want_defined "${DEFINED}")
string(REPLACE "," ";" want_undefined "${UNDEFINED}")
list(SORT want_defined)
list(SORT want_undefined)
if(NOT defined STREQUAL want_defined OR NOT undefined STREQUAL want_undefined)
  message(FATAL_ERROR "${object_name} symbols differ\n  defined:   ${defined}\n  want:      ${want_defined}\n"
                      "  undefined: ${undefined}\n  want:      ${want_undefined}")
endif()

string(REPLACE "," ";" data_sizes "${DATA_SIZES}")
if(data_sizes)
  execute_process(COMMAND ${NM} -S -g "${OBJECT}" OUTPUT_VARIABLE sized)
endif()
foreach(entry ${data_sizes})
  if(NOT entry MATCHES "^(.+)=([0-9]+)$")
    message(FATAL_ERROR "DATA_SIZES entry '${entry}' is not name=bytes")
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  set(bytes "${CMAKE_MATCH_2}")
  math(EXPR hex_size "${bytes}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" hex_size "${hex_size}")
  string(TOLOWER "${hex_size}" hex_size)
  if(NOT sized MATCHES "[0-9a-fA-F]+ 0*${hex_size} [Dd] ${symbol}\n")
    message(FATAL_ERROR "${symbol} is not ${bytes} bytes of initialised data:\n${sized}")
  endif()
endforeach()
message(STATUS "${object_name} defines ${defined}; leaves ${undefined}")

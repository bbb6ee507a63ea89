# Checks the symbol table of the object module picshow: it defines exactly
# Show_Picture and leaves exactly the listed symbols to the program it is
# linked into, all with C linkage (unmangled names).
#   cmake -DNM=arm-none-eabi-nm -DOBJECT=picshow.o -P picshow_symbols.cmake
if(NOT EXISTS "${OBJECT}")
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

set(want_defined Show_Picture)
set(want_undefined Draw_Font16B LCD_Clear LCD_Set_Window LCD_WR_DATA8 LCD_WriteRAM_Prepare delay_ms gImage_Quillon lcddev)
list(SORT want_undefined)
if(NOT defined STREQUAL want_defined OR NOT undefined STREQUAL want_undefined)
  message(FATAL_ERROR "picshow symbols differ\n  defined:   ${defined}\n  want:      ${want_defined}\n"
                      "  undefined: ${undefined}\n  want:      ${want_undefined}")
endif()
message(STATUS "picshow defines ${defined}; leaves ${undefined}")

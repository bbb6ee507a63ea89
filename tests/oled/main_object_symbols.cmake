# Checks the symbol table of the object module main: it defines exactly the
# demo's entry point, its counter and the six pictures, and leaves exactly
# the OLED routines and board support it calls to the program it is linked
# into, every name unmangled (C linkage).
#   cmake -DNM=arm-none-eabi-nm -DOBJECT=main.o [-DOPTIONAL=1] -P main_object_symbols.cmake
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

set(want_defined BMP1 BMP2 BMP3 BMP4 BMP5 BMP6 T main)
set(want_undefined Cache_Enable HAL_GPIO_TogglePin HAL_Init LED_Init OLED_Clear OLED_DrawBMP OLED_Init
    OLED_ShowCHinese OLED_ShowChar OLED_ShowNum OLED_ShowString Stm32_Clock_Init delay_init delay_ms uart_init)
list(SORT want_defined)
list(SORT want_undefined)
if(NOT defined STREQUAL want_defined OR NOT undefined STREQUAL want_undefined)
  message(FATAL_ERROR "main.o symbols differ\n  defined:   ${defined}\n  want:      ${want_defined}\n"
                      "  undefined: ${undefined}\n  want:      ${want_undefined}")
endif()

# The pictures are initialised data of 1024 bytes each.
execute_process(COMMAND ${NM} -S -g "${OBJECT}" OUTPUT_VARIABLE sized)
foreach(n 1 2 3 4 5 6)
  if(NOT sized MATCHES "[0-9a-fA-F]+ 0*400 [Dd] BMP${n}\n")
    message(FATAL_ERROR "BMP${n} is not 1024 bytes of initialised data:\n${sized}")
  endif()
endforeach()
message(STATUS "main.o defines ${defined}; leaves ${undefined}")

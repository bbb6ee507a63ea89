# The object module picshow: the picture screen compiled on its own and
# delivered in the firmware build as the relocatable object picshow.o. It
# defines Show_Picture and leaves the panel driver, Draw_Font16B, delay_ms,
# lcddev and gImage_Quillon to the program it is linked into. The programs
# compile the same source into their colour module.
include_guard(GLOBAL)

if(FIRMWARE_BUILD)
  firmware_module(picshow_module SOURCES ${CMAKE_CURRENT_LIST_DIR}/picshow.cpp INCLUDES ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(picshow_module PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
  set(picshow_object ${CMAKE_BINARY_DIR}/picshow.o)
  add_custom_command(OUTPUT ${picshow_object}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_OBJECTS:picshow_module> ${picshow_object}
    DEPENDS $<TARGET_OBJECTS:picshow_module>
    COMMENT "object module picshow.o"
    VERBATIM)
  add_custom_target(picshow ALL DEPENDS ${picshow_object})
  add_dependencies(picshow picshow_module)
endif()

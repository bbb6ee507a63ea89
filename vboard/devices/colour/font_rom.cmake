# The font ROM device of the colour module (host only). Included by the
# colour devices' CMakeLists and by the font ROM tests, whichever comes first.
include_guard(GLOBAL)

add_library(vboard_font_rom STATIC ${CMAKE_CURRENT_LIST_DIR}/font_rom.cpp)
project_target_flags(vboard_font_rom)
target_include_directories(vboard_font_rom PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/vboard/include)
target_link_libraries(vboard_font_rom PUBLIC display_commands)

# The image the font tools generate (tools/fontrom); the device refuses to
# run without it.
get_property(font_rom_image GLOBAL PROPERTY FONTROM_IMAGE)
if(NOT font_rom_image)
  message(FATAL_ERROR "the font ROM image is not declared: tools/fontrom must come before the font ROM device")
endif()
target_compile_definitions(vboard_font_rom PRIVATE FONT_ROM_IMAGE_PATH="${font_rom_image}")
add_dependencies(vboard_font_rom fontrom_image)

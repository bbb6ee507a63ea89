# Tests of the font converters, the generated glyph tables and the font ROM image.
set(fonts_tests ${CMAKE_CURRENT_LIST_DIR})

add_host_test(fonts_converter_test
  SOURCES ${fonts_tests}/fonts_layout_test.cpp ${fonts_tests}/fonts_gbk_test.cpp ${fonts_tests}/fonts_table_test.cpp
  LIBS fontconv_lib)
target_compile_definitions(fonts_converter_test PRIVATE FONT_MISC_DIR="${FONT_MISC_DIR}")

# The tables as the firmware gets them: their objects are linked directly,
# without the firmware modules' compile definitions. The colour and small
# tables share names (hz16), so each family has its own executable.
set(fonts_keys_dir ${CMAKE_SOURCE_DIR}/firmware/tables)
add_host_test(fonts_tables_colour_test
  SOURCES ${fonts_tests}/fonts_tables_colour_test.cpp
          $<TARGET_OBJECTS:fw_tables_colour_fonts> $<TARGET_OBJECTS:fw_tables_oled_fonts>
  LIBS fontconv_lib)
target_include_directories(fonts_tables_colour_test PRIVATE ${CMAKE_SOURCE_DIR}/firmware)
target_compile_definitions(fonts_tables_colour_test PRIVATE FONTS_KEYS_DIR="${fonts_keys_dir}")
foreach(variant mini slim)
  add_host_test(fonts_tables_small_${variant}_test
    SOURCES ${fonts_tests}/fonts_tables_small_test.cpp $<TARGET_OBJECTS:fw_tables_small_fonts_${variant}>
    LIBS fontconv_lib)
  target_include_directories(fonts_tables_small_${variant}_test PRIVATE ${CMAKE_SOURCE_DIR}/firmware)
  target_compile_definitions(fonts_tables_small_${variant}_test PRIVATE
    FONTS_KEYS_FILE="${fonts_keys_dir}/fonts_small_hz16_${variant}.txt" FONTS_VARIANT_${variant}=1)
endforeach()

add_host_test(fonts_rom_test SOURCES ${fonts_tests}/fonts_rom_test.cpp LIBS fontrom_lib)
target_compile_definitions(fonts_rom_test PRIVATE FONTROM_IMAGE="${FONTROM_IMAGE}")
add_dependencies(fonts_rom_test fontrom_image)
if(NOT SANITIZE)
  # The image made again single-threaded (FONTS_ROM_REGENERATION): the same
  # rasterising code as the build's image, which the sanitizer build makes
  # with its own tool.
  add_host_test(fonts_rom_regeneration_test OPTIMISED_ONLY SOURCES ${fonts_tests}/fonts_rom_test.cpp LIBS fontrom_lib)
  target_compile_definitions(fonts_rom_regeneration_test PRIVATE FONTS_ROM_REGENERATION=1
    FONTROM_IMAGE="${FONTROM_IMAGE}" FONTROM_ARGS_FILE="${FONTROM_ARGS_FILE}" FONTROM_TOOL="$<TARGET_FILE:fontrom>")
  add_dependencies(fonts_rom_regeneration_test fontrom_image fontrom)
endif()

add_host_test(fonts_cli_test SOURCES ${fonts_tests}/fonts_cli_test.cpp)
target_compile_definitions(fonts_cli_test PRIVATE FONT_MISC_DIR="${FONT_MISC_DIR}" FONTCONV_TOOL="$<TARGET_FILE:fontconv>")
add_dependencies(fonts_cli_test fontconv)

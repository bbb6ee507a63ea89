# Tests of the picture converter, the artwork and the generated picture tables.
add_host_test(pictures_pixels_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pictures_pixels_test.cpp LIBS imgconv_lib)

add_host_test(pictures_imgconv_tool_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pictures_imgconv_tool_test.cpp LIBS imgconv_lib)
target_compile_definitions(pictures_imgconv_tool_test PRIVATE IMGCONV_PATH="$<TARGET_FILE:imgconv>")
add_dependencies(pictures_imgconv_tool_test imgconv)

add_host_test(pictures_art_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pictures_art_test.cpp LIBS imgconv_lib)
target_compile_definitions(pictures_art_test PRIVATE
  ARTGEN_PATH="$<TARGET_FILE:artgen>" ASSETS_DIR="${CMAKE_SOURCE_DIR}/assets")
add_dependencies(pictures_art_test artgen)

# The tables as the firmware gets them. Their objects are taken directly,
# without the firmware modules' compile definitions.
add_host_test(pictures_tables_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pictures_tables_test.cpp
          $<TARGET_OBJECTS:fw_tables_colour_picture>
          $<TARGET_OBJECTS:fw_tables_small_pictures_mini>
          $<TARGET_OBJECTS:fw_tables_small_pictures_slim>
  LIBS imgconv_lib)
target_include_directories(pictures_tables_test PRIVATE
  ${CMAKE_SOURCE_DIR}/firmware/colour ${CMAKE_SOURCE_DIR}/firmware/small
  $<TARGET_PROPERTY:fw_tables_oled_bmp,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(pictures_tables_test PRIVATE ASSETS_DIR="${CMAKE_SOURCE_DIR}/assets")
add_dependencies(pictures_tables_test fw_tables_oled_bmp_generate)

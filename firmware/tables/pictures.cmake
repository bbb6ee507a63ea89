# Picture tables, converted at build time by imgconv from the project's own
# pictures in assets/ (drawn by tools/art). Included by this folder's
# CMakeLists; the generated sources and their PNG previews go to gen/.
set(picture_gen ${CMAKE_CURRENT_BINARY_DIR}/gen)
set(picture_assets ${CMAKE_SOURCE_DIR}/assets)
file(MAKE_DIRECTORY ${picture_gen})

# picture_table(OUTPUT file PREVIEW file PICTURES NAME=path... ARGS ...)
function(picture_table)
  cmake_parse_arguments(P "" "OUTPUT;PREVIEW" "PICTURES;ARGS" ${ARGN})
  set(inputs "")
  foreach(entry ${P_PICTURES})
    string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
    list(APPEND inputs ${path})
  endforeach()
  run_tool(TOOL imgconv
    OUTPUT ${P_OUTPUT} ${P_PREVIEW}
    ARGS ${P_ARGS} --preview ${P_PREVIEW} -o ${P_OUTPUT} ${P_PICTURES}
    DEPENDS ${inputs}
    COMMENT "imgconv: ${P_OUTPUT}")
endfunction()

# The colour panel's full-screen picture, in the flash region of its own.
# Error diffusion keeps the sky's gradients free of RGB565 bands.
picture_table(OUTPUT ${picture_gen}/pictures_colour.cpp PREVIEW ${picture_gen}/pictures_colour.png
  PICTURES gImage_Quillon=${picture_assets}/colour/quillon_sunset.png
  ARGS --size 240x320 --byte-order high --dither fs --section PICTURE_TABLE
       --include Picture.h --include sections.h)
firmware_module(fw_tables_colour_picture
  SOURCES ${picture_gen}/pictures_colour.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/firmware/colour)

# minipanel's pictures are low byte first (its driver swaps them on the wire).
picture_table(OUTPUT ${picture_gen}/pictures_mini_tile.cpp PREVIEW ${picture_gen}/pictures_mini_tile.png
  PICTURES gImage_qq=${picture_assets}/small/qq_sun_icon.png
  ARGS --size 40x40 --byte-order low --dither fs --section CONST_TABLE
       --include pictures.h --include sections.h)
picture_table(OUTPUT ${picture_gen}/pictures_mini_full.cpp PREVIEW ${picture_gen}/pictures_mini_full.png
  PICTURES gImage_XHR128=${picture_assets}/small/xhr128_hills.png
           gImage_XNH128=${picture_assets}/small/xnh128_colour_wheel.png
           gImage_ATM128=${picture_assets}/small/atm128_planet.png
  ARGS --size 128x128 --byte-order low --dither fs --section CONST_TABLE
       --include pictures.h --include sections.h)
firmware_module(fw_tables_small_pictures_mini
  SOURCES ${picture_gen}/pictures_mini_tile.cpp ${picture_gen}/pictures_mini_full.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/firmware/small)

# slimpanel's picture is high byte first, sent as stored.
picture_table(OUTPUT ${picture_gen}/pictures_slim.cpp PREVIEW ${picture_gen}/pictures_slim.png
  PICTURES gImage_123=${picture_assets}/small/123_lighthouse.png
  ARGS --size 128x160 --byte-order high --dither fs --section CONST_TABLE
       --include pictures.h --include sections.h)
firmware_module(fw_tables_small_pictures_slim
  SOURCES ${picture_gen}/pictures_slim.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/firmware/small)

# The OLED bitmaps are initialised data in RAM, defined in a header that the
# demo's main module includes once (so that module defines BMP1..BMP6).
set(picture_bmp_dir ${picture_gen}/oled)
file(MAKE_DIRECTORY ${picture_bmp_dir})
picture_table(OUTPUT ${picture_bmp_dir}/bmp_data.h PREVIEW ${picture_gen}/pictures_oled.png
  PICTURES BMP1=${picture_assets}/oled/bmp1_logo.png
           BMP2=${picture_assets}/oled/bmp2_landscape.png
           BMP3=${picture_assets}/oled/bmp3_patterns.png
           BMP4=${picture_assets}/oled/bmp4_string_art.png
           BMP5=${picture_assets}/oled/bmp5_solids.png
           BMP6=${picture_assets}/oled/bmp6_sunburst.png
  ARGS --format mono --size 128x64 --dither fs --ram --header --include bmp.h)
add_custom_target(fw_tables_oled_bmp_generate DEPENDS ${picture_bmp_dir}/bmp_data.h)
add_library(fw_tables_oled_bmp INTERFACE)
target_include_directories(fw_tables_oled_bmp INTERFACE ${picture_bmp_dir} ${CMAKE_SOURCE_DIR}/firmware/oled)
add_dependencies(fw_tables_oled_bmp fw_tables_oled_bmp_generate)

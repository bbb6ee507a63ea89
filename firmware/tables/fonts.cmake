# Glyph tables of the three display families, made by fontconv from font
# files of Debian packages (fonts-unifont, xfonts-base, xfonts-wqy,
# fonts-wqy-zenhei). The Chinese keys are the characters of the
# fonts_*.txt files, in order, duplicates included; fontconv takes their
# GBK codes from iconv.
set(FONT_MISC_DIR "/usr/share/fonts/X11/misc" CACHE PATH "X11 misc bitmap fonts (xfonts-base, xfonts-wqy)")
set(FONT_UNIFONT "/usr/share/fonts/opentype/unifont/unifont.otf" CACHE FILEPATH "GNU Unifont (fonts-unifont)")
set(FONT_ZENHEI "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc" CACHE FILEPATH "WenQuanYi Zen Hei (fonts-wqy-zenhei)")

set(FONT_WQY16 "${FONT_MISC_DIR}/wenquanyi_12pt.pcf")  # 16 px Chinese bitmap strike
set(fonts_gen ${CMAKE_CURRENT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${fonts_gen})

# One table: fonts_table(<name> <output stem> <fontconv args...>) makes
# fonts/<stem>.cpp and its preview fonts/<stem>.png.
function(fonts_table stem)
  set(args ${ARGN})
  set(deps)
  foreach(a ${args})
    if(a MATCHES "^/" AND EXISTS "${a}")
      list(APPEND deps "${a}")
    endif()
  endforeach()
  run_tool(TOOL fontconv
    OUTPUT ${fonts_gen}/${stem}.cpp ${fonts_gen}/${stem}.png
    ARGS ${args} --out ${fonts_gen}/${stem}.cpp --preview ${fonts_gen}/${stem}.png
    DEPENDS ${deps}
    COMMENT "fontconv: ${stem}")
endfunction()

# Colour panel (colour/font.h): ASCII column by column, Chinese records row by row.
fonts_table(colour_asc2_1206 --font ${FONT_MISC_DIR}/6x12.pcf.gz --cell 6x12 --chars ascii
  --layout columns --shape grid --name asc2_1206 --header colour/font.h)
fonts_table(colour_asc2_1608 --font ${FONT_MISC_DIR}/8x16.pcf.gz --cell 8x16 --chars ascii
  --layout columns --shape grid --name asc2_1608 --header colour/font.h)
fonts_table(colour_asc2_2412 --font ${FONT_MISC_DIR}/12x24.pcf.gz --cell 12x24 --chars ascii
  --layout columns --shape grid --name asc2_2412 --header colour/font.h)
# Repeated keys are drawn from a second design (the outline Hei of Zen Hei
# beside the bitmap Song of the first font), so which entry the lookup
# picks shows on the panel. The threshold applies to outlines only.
fonts_table(colour_hz16 --font ${FONT_WQY16} --font ${FONT_UNIFONT} --repeat-font ${FONT_ZENHEI} --threshold 80
  --cell 16x16 --text-file ${CMAKE_CURRENT_SOURCE_DIR}/fonts_colour_hz16.txt
  --layout rows --shape records --type typFNT_GB16 --terminator --name hz16 --header colour/font.h)
fonts_table(colour_hz24 --font ${FONT_ZENHEI} --threshold 80 --cell 24x24
  --text-file ${CMAKE_CURRENT_SOURCE_DIR}/fonts_colour_hz24.txt
  --layout rows --shape records --type typFNT_GB24 --terminator --name hz24 --header colour/font.h)

firmware_module(fw_tables_colour_fonts
  SOURCES ${fonts_gen}/colour_asc2_1206.cpp ${fonts_gen}/colour_asc2_1608.cpp
          ${fonts_gen}/colour_asc2_2412.cpp ${fonts_gen}/colour_hz16.cpp ${fonts_gen}/colour_hz24.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/firmware)

# Small panels (small/font.h): everything row by row, bit 7 leftmost.
fonts_table(small_asc16 --font ${FONT_UNIFONT} --cell 8x16 --chars ascii
  --layout rows --shape flat --terminator --name asc16 --header small/font.h)
fonts_table(small_sz32 --drawn seven-segment
  --layout rows --shape flat --terminator --name sz32 --header small/font.h)
foreach(variant mini slim)
  fonts_table(small_hz16_${variant} --font ${FONT_WQY16} --font ${FONT_UNIFONT} --repeat-font ${FONT_ZENHEI} --threshold 80
    --cell 16x16 --text-file ${CMAKE_CURRENT_SOURCE_DIR}/fonts_small_hz16_${variant}.txt
    --layout rows --shape records --type typFNT_GB162 --terminator --name hz16 --header small/font.h)
  firmware_module(fw_tables_small_fonts_${variant}
    SOURCES ${fonts_gen}/small_asc16.cpp ${fonts_gen}/small_sz32.cpp ${fonts_gen}/small_hz16_${variant}.cpp
    INCLUDES ${CMAKE_SOURCE_DIR}/firmware)
endforeach()

# OLED (oled/oledfont.h): display pages, bit 0 the top row. Hzk is
# initialised data in RAM, one page a row of 32 bytes.
fonts_table(oled_f8x16 --font ${FONT_UNIFONT} --cell 8x16 --chars ascii
  --layout pages --shape flat --name F8X16 --header oled/oledfont.h)
fonts_table(oled_hzk --font ${FONT_WQY16} --font ${FONT_UNIFONT} --cell 16x16
  --text-file ${CMAKE_CURRENT_SOURCE_DIR}/fonts_oled_hzk.txt
  --layout pages --shape page-rows --row-bytes 32 --ram --name Hzk --header oled/oledfont.h)
firmware_module(fw_tables_oled_fonts
  SOURCES ${fonts_gen}/oled_f8x16.cpp ${fonts_gen}/oled_hzk.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/firmware)

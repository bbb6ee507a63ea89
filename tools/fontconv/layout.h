// The byte layouts of the glyph tables.
//   columns: column by column from the left, each column ceil(h/8) bytes
//            from the top, bit 7 the upper pixel (colour-panel ASCII, font ROM)
//   rows:    row by row from the top, each row ceil(w/8) bytes from the
//            left, bit 7 the leftmost pixel (16x16/24x24 Chinese records,
//            small-panel ASCII and digits)
//   pages:   page by page (8 rows) from the top, one byte per column from
//            the left, bit 0 the top row of the page (OLED)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap.h"

namespace fontconv {

enum class Layout { columns, rows, pages };

std::optional<Layout> parse_layout(const std::string& name);
const char* layout_name(Layout layout);

// Bytes of one glyph of w x h in a layout.
std::size_t packed_size(Layout layout, int width, int height);

// Appends the packed bytes of `cell` to `out`.
void pack(const tools::Bitmap& cell, Layout layout, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> pack(const tools::Bitmap& cell, Layout layout);

// The inverse: a glyph of w x h read back from packed bytes (previews, tests).
tools::Bitmap unpack(const std::uint8_t* bytes, int width, int height, Layout layout);

}  // namespace fontconv

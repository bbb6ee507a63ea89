/*
 * Converts glyph bitmaps to bytes and back in three layouts. Packing and unpacking walk each
 * layout with the same loops and bit masks, so a change to one must be made in the other, and
 * packed_size must stay equal to the number of bytes pack appends. Layout names are translated in
 * both directions for options and messages.
 */
#include "layout.h"

namespace fontconv {

std::optional<Layout> parse_layout(const std::string& name) {
  if (name == "columns") return Layout::columns;
  if (name == "rows") return Layout::rows;
  if (name == "pages") return Layout::pages;
  return std::nullopt;
}

const char* layout_name(Layout layout) {
  switch (layout) {
    case Layout::columns: return "columns";
    case Layout::rows: return "rows";
    case Layout::pages: return "pages";
  }
  // Reached only for a value that is none of the enumerators.
  return "?";
}

// Partial bytes count as whole ones. For 12x20, columns and pages need 12 * 3 = 36 bytes, while
// rows need 20 * 2 = 40.
std::size_t packed_size(Layout layout, int w, int h) {
  switch (layout) {
    case Layout::columns:
    case Layout::pages: return static_cast<std::size_t>(w) * ((h + 7) / 8);
    case Layout::rows: return static_cast<std::size_t>(h) * ((w + 7) / 8);
  }
  return 0;
}

// Adds to what the vector already holds, so a table can be built glyph by glyph in one buffer.
void pack(const tools::Bitmap& c, Layout layout, std::vector<std::uint8_t>& out) {
  const int w = c.width();
  const int h = c.height();
  switch (layout) {
    case Layout::columns:
      for (int x = 0; x < w; ++x)
        for (int y0 = 0; y0 < h; y0 += 8) {
          std::uint8_t b = 0;
          // Row y0 goes to 0x80 and row y0 + 7 to 0x01. With h = 12 the second byte also asks for
          // rows 12 to 15, so get() has to accept positions beyond the cell.
          for (int k = 0; k < 8; ++k)
            if (c.get(x, y0 + k)) b |= static_cast<std::uint8_t>(0x80 >> k);
          out.push_back(b);
        }
      break;
    case Layout::rows:
      for (int y = 0; y < h; ++y)
        for (int x0 = 0; x0 < w; x0 += 8) {
          std::uint8_t b = 0;
          for (int k = 0; k < 8; ++k)
            if (c.get(x0 + k, y)) b |= static_cast<std::uint8_t>(0x80 >> k);
          out.push_back(b);
        }
      break;
    case Layout::pages:
      for (int y0 = 0; y0 < h; y0 += 8)
        for (int x = 0; x < w; ++x) {
          std::uint8_t b = 0;
          // The bit order is the reverse of the columns layout: row y0 goes to 0x01 and row y0 + 7
          // to 0x80.
          for (int k = 0; k < 8; ++k)
            if (c.get(x, y0 + k)) b |= static_cast<std::uint8_t>(1u << k);
          out.push_back(b);
        }
      break;
  }
}

std::vector<std::uint8_t> pack(const tools::Bitmap& cell, Layout layout) {
  std::vector<std::uint8_t> out;
  out.reserve(packed_size(layout, cell.width(), cell.height()));
  pack(cell, layout, out);
  return out;
}

// No length is passed, so the caller must provide at least packed_size(layout, w, h) bytes.
tools::Bitmap unpack(const std::uint8_t* bytes, int w, int h, Layout layout) {
  tools::Bitmap c(w, h);
  std::size_t i = 0;
  switch (layout) {
    case Layout::columns:
      // The byte index i advances with the inner position loop, in step with the push_back calls
      // of pack.
      for (int x = 0; x < w; ++x)
        for (int y0 = 0; y0 < h; y0 += 8, ++i)
          for (int k = 0; k < 8; ++k)
            if (bytes[i] & (0x80 >> k)) c.set(x, y0 + k);
      break;
    case Layout::rows:
      for (int y = 0; y < h; ++y)
        for (int x0 = 0; x0 < w; x0 += 8, ++i)
          for (int k = 0; k < 8; ++k)
            if (bytes[i] & (0x80 >> k)) c.set(x0 + k, y);
      break;
    case Layout::pages:
      for (int y0 = 0; y0 < h; y0 += 8)
        for (int x = 0; x < w; ++x, ++i)
          for (int k = 0; k < 8; ++k)
            if (bytes[i] & (1u << k)) c.set(x, y0 + k);
      break;
  }
  return c;
}

}  // namespace fontconv

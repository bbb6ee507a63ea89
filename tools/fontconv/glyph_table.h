// A glyph table on its way to a C++ source: the glyphs (with their GBK
// keys where the table is keyed), the layout, the shape of the array.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "layout.h"

namespace fontconv {

struct Glyph {
  std::string label;                   // what the glyph shows, for comments
  std::optional<std::uint8_t> lead;    // GBK key of keyed tables
  std::optional<std::uint8_t> trail;
  tools::Bitmap cell;
};

enum class Shape {
  grid,       // unsigned char NAME[glyphs][bytes]
  flat,       // unsigned char NAME[glyphs * bytes (+1 with a terminator)]
  records,    // TYPE NAME[glyphs (+1)]: {{lead, trail}, {bytes}}
  page_rows,  // unsigned char NAME[glyphs * pages][row_bytes]: one page a row, zero padded
};

std::optional<Shape> parse_shape(const std::string& name);

struct TableFormat {
  std::string name;                   // array name, as the header declares it
  std::string type = "unsigned char"; // element type (records: the record type)
  Shape shape = Shape::grid;
  Layout layout = Layout::columns;
  bool terminator = false;            // trailing zero byte (flat) or zero record (records)
  bool read_only = true;              // const and placed with CONST_TABLE
  int row_bytes = 0;                  // page_rows: bytes a row (>= cell width)
};

// The definition of the table (without banner and includes). Fails with a
// message if the glyphs do not suit the shape (keys missing, rows too short).
std::optional<std::string> table_definition(const TableFormat& format, const std::vector<Glyph>& glyphs,
                                            std::string* error);

// All bytes of the table as the definition lays them out (tests, previews).
std::vector<std::uint8_t> table_bytes(const TableFormat& format, const std::vector<Glyph>& glyphs);

}  // namespace fontconv

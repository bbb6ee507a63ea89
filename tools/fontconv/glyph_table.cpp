/*
 * Turns glyphs into the source text of a C++ array and, separately, into the bytes that array
 * would hold. Both paths use the same packing, so a reader of the bytes sees what the compiled
 * table contains. Only the path that makes the source text checks that glyphs and format suit each
 * other; call it first and use the bytes only if it succeeded.
 */
#include "glyph_table.h"

#include <cstdio>
#include <span>

#include "table_writer.h"

namespace fontconv {

// Names must match exactly, case included; the caller decides how to report nullopt.
std::optional<Shape> parse_shape(const std::string& name) {
  if (name == "grid") return Shape::grid;
  if (name == "flat") return Shape::flat;
  if (name == "records") return Shape::records;
  if (name == "page-rows") return Shape::page_rows;
  return std::nullopt;
}

namespace {

// The label passes through comment_safe because it can be arbitrary text inside a generated
// comment. Key and entry number are added only if both key bytes are present; callers count
// entries from 1.
std::string key_comment(const Glyph& g, std::size_t number) {
  std::string s = "// " + tools::comment_safe(g.label);
  if (g.lead && g.trail) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %02x %02x, entry %zu", *g.lead, *g.trail, number);
    s += buf;
  }
  return s;
}

// The rows of one glyph in page_rows shape: one page per row, padded.
std::vector<std::vector<std::uint8_t>> page_rows(const Glyph& g, int row_bytes) {
  const auto bytes = pack(g.cell, Layout::pages);
  const int w = g.cell.width();
  std::vector<std::vector<std::uint8_t>> rows;
  // The pages layout gives w bytes for each page in turn, so each slice of w bytes is one array
  // row: a 16x16 glyph has 32 bytes and yields two rows.
  for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(w)) {
    std::vector<std::uint8_t> row(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + w);
    // Fills up with zeros, but would cut the row if row_bytes were below w; table_definition
    // refuses such a format.
    row.resize(static_cast<std::size_t>(row_bytes), 0);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// Works without checks: a record whose glyph has no key gets 00 in its place, where
// table_definition would fail.
std::vector<std::uint8_t> table_bytes(const TableFormat& format, const std::vector<Glyph>& glyphs) {
  std::vector<std::uint8_t> out;
  for (const auto& g : glyphs) {
    if (format.shape == Shape::records) {
      out.push_back(g.lead.value_or(0));
      out.push_back(g.trail.value_or(0));
    }
    if (format.shape == Shape::page_rows) {
      for (const auto& row : page_rows(g, format.row_bytes)) out.insert(out.end(), row.begin(), row.end());
    } else {
      pack(g.cell, format.layout, out);
    }
  }
  if (format.terminator) {
    // A closing zero record is as long as a real one, 2 + 32 = 34 bytes for 16x16 glyphs, while a
    // flat table ends in a single zero byte. Without glyphs there is no cell to take the size
    // from.
    const std::size_t extra =
        format.shape == Shape::records && !glyphs.empty()
            ? 2 + packed_size(format.layout, glyphs.front().cell.width(), glyphs.front().cell.height())
            : 1;
    out.insert(out.end(), extra, 0);
  }
  return out;
}

std::optional<std::string> table_definition(const TableFormat& format, const std::vector<Glyph>& glyphs,
                                            std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (glyphs.empty()) return fail("no glyphs");
  const int w = glyphs.front().cell.width();
  const int h = glyphs.front().cell.height();
  // The array dimensions and the size sum below take the first cell's size for all glyphs, so one
  // deviating cell would make both wrong.
  for (const auto& g : glyphs)
    if (g.cell.width() != w || g.cell.height() != h) return fail("glyph cells differ in size");
  const std::size_t per_glyph = packed_size(format.layout, w, h);
  // Caps the count given to byte_list at 16: a 32-byte glyph passes 16, a 12-byte one passes 12.
  const int per_line = per_glyph > 16 ? 16 : static_cast<int>(per_glyph);

  // A const table needs "extern" for external linkage; initialised data
  // in RAM gets it inside a linkage block (an extern with an initialiser
  // draws a warning there).
  const std::string decl = format.read_only ? "extern \"C\" CONST_TABLE const " + format.type + " " + format.name
                                          : "extern \"C\" {\n" + format.type + " " + format.name;
  std::string body;
  std::size_t total = 0;
  char dims[64];
  switch (format.shape) {
    case Shape::grid: {
      if (format.terminator) return fail("a grid table has no terminator");
      // For example, 95 glyphs of 8x16 give [95][16].
      std::snprintf(dims, sizeof dims, "[%zu][%zu]", glyphs.size(), per_glyph);
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const auto bytes = pack(glyphs[i].cell, format.layout);
        body += "    " + key_comment(glyphs[i], i + 1) + "\n    {\n" + tools::byte_list(bytes, per_line, 8) + "},\n";
      }
      total = glyphs.size() * per_glyph;
      break;
    }
    case Shape::flat: {
      // For example, 10 glyphs of 16 bytes with a terminator give 161.
      total = glyphs.size() * per_glyph + (format.terminator ? 1 : 0);
      std::snprintf(dims, sizeof dims, "[%zu]", total);
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const auto bytes = pack(glyphs[i].cell, format.layout);
        body += "    " + key_comment(glyphs[i], i + 1) + "\n" + tools::byte_list(bytes, per_line, 4) + ",\n";
      }
      if (format.terminator) body += "    // end of table\n    0x00,\n";
      break;
    }
    case Shape::records: {
      // "unsigned char" is the default of TableFormat, so this catches a record table for which no
      // type was chosen.
      if (format.type == "unsigned char") return fail("records need the record type (--type)");
      const std::size_t count = glyphs.size() + (format.terminator ? 1 : 0);
      std::snprintf(dims, sizeof dims, "[%zu]", count);
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const auto& g = glyphs[i];
        // Both key bytes are dereferenced on the next line, so a glyph with half a key is refused
        // too.
        if (!g.lead || !g.trail) return fail("records need a GBK key for every glyph (use --text)");
        const std::uint8_t key[2] = {*g.lead, *g.trail};
        const auto bytes = pack(g.cell, format.layout);
        body += "    " + key_comment(g, i + 1) + "\n    {" + tools::byte_braces(key) + ",\n     {\n" +
                tools::byte_list(bytes, per_line, 8) + "}},\n";
      }
      // The inner {0} sets the first glyph byte, and the language zeroes the rest of the array.
      if (format.terminator) body += "    // end of table: key 00 00, blank glyph\n    {{0x00, 0x00}, {0}},\n";
      // This counts two key bytes plus the glyph bytes and no padding. If the record type is laid
      // out differently, the emitted static_assert stops the build.
      total = count * (2 + per_glyph);
      break;
    }
    case Shape::page_rows: {
      // The helper page_rows() packs in the pages layout whatever the format says, so any other
      // setting would contradict the bytes written.
      if (format.layout != Layout::pages) return fail("page rows need the pages layout");
      if (format.row_bytes < w) return fail("rows are shorter than the glyph width");
      // Rounds up to whole pages: 12 glyphs 16 pixels high take 24 array rows, and a height of 12
      // also needs two pages.
      const std::size_t pages = static_cast<std::size_t>((h + 7) / 8);
      std::snprintf(dims, sizeof dims, "[%zu][%d]", glyphs.size() * pages, format.row_bytes);
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        body += "    " + key_comment(glyphs[i], i + 1) + "\n";
        for (const auto& row : page_rows(glyphs[i], format.row_bytes))
          body += "    {\n" + tools::byte_list(row, 16, 8) + "},\n";
      }
      total = glyphs.size() * pages * static_cast<std::size_t>(format.row_bytes);
      break;
    }
  }
  // A RAM table needs one more brace, which closes the linkage block opened in decl.
  std::string out = decl + dims + " = {\n" + body + "};\n" + (format.read_only ? "" : "}\n");
  // Lets the compiler compare the real array with the size worked out here, so a wrong count or
  // record type fails when the table is compiled.
  out += "static_assert(sizeof(" + format.name + ") == " + std::to_string(total) + ", \"table size\");\n";
  return out;
}

}  // namespace fontconv

/*
 * Turns characters of one font face into one-bit cells through FreeType. open() acquires the
 * library and then the face, picks the Unicode map and fixes one pixel size; only then does it
 * read ascent_ and descent_, which belong to the chosen size. cell() takes a code point through
 * glyph index, loaded slot and one-bit ink to a placed cell, using those two numbers for an
 * automatic baseline. threshold_, stored by open(), steers both how a glyph is loaded and where
 * grey pixels are cut. font_info() stands apart, with a library handle of its own.
 */
#include "raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

namespace fontconv {

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Impl() {
    // The face goes first: FT_Done_FreeType also destroys the library's faces, so the reverse
    // order would release this one twice. Either handle is still null if open() gave up early.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

// 26.6 values count 64ths of a pixel; adding 32 before the shift rounds to nearest: 800 (12.5 px)
// gives 13, -208 (-3.25 px) gives -3.
int round26_6(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

// Picks the strike of a bitmap face whose pixel height is `px`.
bool select_strike(FT_Face face, int px) {
  // The nominal size (ppem) first: a strike's height includes line gaps.
  for (int i = 0; i < face->num_fixed_sizes; ++i)
    if (round26_6(face->available_sizes[i].y_ppem) == px) return FT_Select_Size(face, i) == 0;
  // Total height counts only when no ppem matches. In both passes the first match decides, even if
  // selecting it fails.
  for (int i = 0; i < face->num_fixed_sizes; ++i)
    if (face->available_sizes[i].height == px) return FT_Select_Size(face, i) == 0;
  return false;
}

tools::Bitmap from_freetype(const FT_Bitmap& b, int threshold) {
  tools::Bitmap out(static_cast<int>(b.width), static_cast<int>(b.rows));
  for (unsigned y = 0; y < b.rows; ++y) {
    // Rows are pitch bytes apart, which can exceed the width because of padding. The pitch is
    // signed, so the product is formed in long, not in unsigned.
    const unsigned char* row = b.buffer + static_cast<long>(y) * b.pitch;
    for (unsigned x = 0; x < b.width; ++x) {
      bool on = false;
      if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
        // The leftmost pixel is the top bit: x = 10 reads byte 1, bit 5.
        on = (row[x >> 3] >> (7 - (x & 7))) & 1;
      } else if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
        // Grey bitmaps can turn up even in monochrome mode (threshold < 0); they are then cut at
        // half coverage.
        on = row[x] >= (threshold < 0 ? 128 : threshold);
      }
      out.set(static_cast<int>(x), static_cast<int>(y), on);
    }
  }
  return out;
}

}  // namespace

Font::~Font() = default;

std::unique_ptr<Font> Font::open(const std::string& path, int face_index, const Rendering& rendering,
                                 std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Font> {
    if (error) *error = path + ": " + why;
    return nullptr;
  };
  // The constructor is private, which rules out make_unique. Every failure below drops this
  // pointer, and ~Impl releases whatever had been acquired.
  std::unique_ptr<Font> font(new Font());
  font->impl_ = std::make_unique<Impl>();
  font->path_ = path;
  font->threshold_ = rendering.threshold;
  Impl& im = *font->impl_;
  if (FT_Init_FreeType(&im.library) != 0) return fail("FreeType initialisation failed");
  if (FT_New_Face(im.library, path.c_str(), face_index, &im.face) != 0)
    return fail("not a font file FreeType can read (or no face " + std::to_string(face_index) + ")");
  if (FT_Select_Charmap(im.face, FT_ENCODING_UNICODE) != 0) return fail("the face has no Unicode character map");

  const int px = rendering.pixel_size;
  // A matching strike wins over scaling, even in a face that has outlines too.
  if (select_strike(im.face, px)) {
    font->fixed_ = true;
  } else if (FT_IS_SCALABLE(im.face)) {
    if (FT_Set_Pixel_Sizes(im.face, 0, static_cast<FT_UInt>(px)) != 0)
      return fail("cannot scale to " + std::to_string(px) + " px");
  } else {
    std::string sizes;
    for (int i = 0; i < im.face->num_fixed_sizes; ++i)
      sizes += " " + std::to_string(im.face->available_sizes[i].height);
    return fail("bitmap font without a " + std::to_string(px) + " px strike (has:" + sizes + ")");
  }
  // FreeType's descender is negative below the baseline, hence the sign change: -192 (-3 px) is
  // stored as 3.
  font->ascent_ = round26_6(im.face->size->metrics.ascender);
  font->descent_ = -round26_6(im.face->size->metrics.descender);
  return font;
}

bool Font::has(char32_t cp) const { return FT_Get_Char_Index(impl_->face, cp) != 0; }

std::optional<tools::Bitmap> Font::cell(char32_t cp, const Placement& p, int* clipped) const {
  FT_Face face = impl_->face;
  const FT_UInt index = FT_Get_Char_Index(face, cp);
  if (index == 0) return std::nullopt;
  FT_Int32 flags = FT_LOAD_RENDER;
  if (threshold_ < 0) flags |= FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
  if (FT_Load_Glyph(face, index, flags) != 0) return std::nullopt;
  FT_GlyphSlot slot = face->glyph;
  // Renders here only if loading left something other than a bitmap in the slot.
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
    return std::nullopt;
  const tools::Bitmap ink = from_freetype(slot->bitmap, threshold_);

  int baseline = p.baseline;
  // Halves round down (not toward zero), so a glyph lands on the same
  // pixel whether or not its cell has a margin round it.
  auto half = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
  // With ascent 16, descent 3 and a 16-row cell, half(-3) = -2 puts the baseline at 14. A margin
  // of 4 makes the cell 24 rows, half(5) = 2 and the baseline 18, exactly 4 lower.
  if (baseline == Placement::kAuto) baseline = ascent_ + half(p.cell_height - (ascent_ + descent_));
  const int advance = round26_6(slot->advance.x);
  // Centre the advance in the cell: a half-width glyph in a half-width
  // cell lands where its designer put it, a narrower one is centred.
  const int x = half(p.cell_width - advance) + slot->bitmap_left + p.dx;
  // bitmap_top counts upwards from the baseline while rows count downwards: baseline 14 and top 10
  // start the ink at row 4.
  const int y = baseline - slot->bitmap_top + p.dy;
  tools::Bitmap cell(p.cell_width, p.cell_height);
  const int lost = cell.blit(ink, x, y);
  if (clipped) *clipped = lost;
  return cell;
}

std::string Font::describe() const {
  FT_Face f = impl_->face;
  std::string s = std::string(f->family_name ? f->family_name : "?") + " " + (f->style_name ? f->style_name : "");
  s += fixed_ ? " (bitmap strike)" : " (outline)";
  return s;
}

bool blank_by_design(char32_t cp) {
  return cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

std::string font_info(const std::string& path, std::string* error) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    if (error) *error = "FreeType initialisation failed";
    return {};
  }
  std::string out;
  // One is enough to open face 0, whose num_faces then sets the real bound.
  FT_Long faces = 1;
  for (FT_Long i = 0; i < faces; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), i, &face) != 0) {
      if (error) *error = path + ": not a font file FreeType can read";
      FT_Done_FreeType(lib);
      return {};
    }
    faces = face->num_faces;
    char line[256];
    std::snprintf(line, sizeof line, "face %ld: %s %s, %ld glyphs, %s, units/em %d\n", static_cast<long>(i),
                  face->family_name ? face->family_name : "?", face->style_name ? face->style_name : "",
                  static_cast<long>(face->num_glyphs), FT_IS_SCALABLE(face) ? "outline" : "bitmap only",
                  face->units_per_EM);
    out += line;
    for (int s = 0; s < face->num_fixed_sizes; ++s) {
      const FT_Bitmap_Size& b = face->available_sizes[s];
      std::snprintf(line, sizeof line, "  strike %d: %d px high, %d px wide (ppem %d)\n", s, b.height, b.width,
                    round26_6(b.y_ppem));
      out += line;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

}  // namespace fontconv

/*
 * Draws and measures labels with glyphs that FreeType renders once and a process-wide cache keeps.
 * Measuring and drawing use the same cached advances, so label_width matches what draw_label
 * covers. If the font cannot be opened, widths are 0 and nothing is drawn, but line heights remain
 * usable.
 */
#include "label_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace vboard {
namespace {

// One face for the process, opened on first use; glyphs rendered once per
// size and kept (labels use a few dozen characters).
class LabelFace {
 public:
  static LabelFace& get() {
    static LabelFace face;
    return face;
  }
  struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<std::uint8_t> coverage;
  };
  struct Metrics {
    int ascent = 0, descent = 0;
  };

  // Null when the font could not be had (the labels are then left out).
  const Glyph* glyph(char32_t c, int pixels) {
    // The face has a single current size and glyph slot, so setting the size, loading and copying
    // must happen under one lock.
    std::lock_guard lock(mutex_);
    if (!face_) return nullptr;
    const auto key = std::pair{pixels, c};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
    // A glyph that fails to load is cached too, empty and with advance 0, so it is not tried
    // again.
    Glyph g;
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)) == 0 &&
        FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
      const FT_GlyphSlot slot = face_->glyph;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(slot->bitmap.width);
      g.rows = static_cast<int>(slot->bitmap.rows);
      // Advances are in 1/64 pixel and rounded to the nearest: 620 becomes 652 >> 6 = 10.
      g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      for (int y = 0; y < g.rows; ++y) {
        // Bitmap rows lie pitch bytes apart, which may exceed the width; copying row by row packs
        // them.
        const std::uint8_t* row = slot->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * slot->bitmap.pitch;
        g.coverage.insert(g.coverage.end(), row, row + g.width);
      }
    }
    // Map nodes stay put when others are inserted and none is erased, so the pointer remains valid
    // after the lock is released.
    return &glyphs_.emplace(key, std::move(g)).first->second;
  }

  Metrics metrics(int pixels) {
    std::lock_guard lock(mutex_);
    if (!face_ || FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)) != 0) return {pixels, 0};
    // Both are rounded up so that the line box holds the whole glyph height: an ascender of 900
    // gives 15. The descender is negative below the baseline, hence the sign change.
    return {static_cast<int>((face_->size->metrics.ascender + 63) >> 6),
            static_cast<int>((-face_->size->metrics.descender + 63) >> 6)};
  }

 private:
  LabelFace() {
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Face(library_, VBOARD_LABEL_FONT, 0, &face_) != 0) face_ = nullptr;
  }
  ~LabelFace() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::mutex mutex_;
  std::map<std::pair<int, char32_t>, Glyph> glyphs_;
};

// Adding 127 rounds to the nearest; alpha 0 returns under and 255 returns over exactly.
std::uint8_t blend(std::uint8_t under, std::uint8_t over, unsigned alpha) {
  return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
}

}  // namespace

int label_width(std::string_view text, int pixels) {
  int w = 0;
  // Each byte is taken as one code point; the cast keeps bytes from 0x80 up from turning negative.
  for (char c : text)
    if (const auto* g = LabelFace::get().glyph(static_cast<unsigned char>(c), pixels)) w += g->advance;
  return w;
}

int label_line_height(int pixels) {
  const auto m = LabelFace::get().metrics(pixels);
  return m.ascent + m.descent;
}

void draw_label(Image& img, int x, int y, std::string_view text, Rgb colour, int pixels) {
  const int baseline = y + LabelFace::get().metrics(pixels).ascent;
  for (char c : text) {
    const auto* g = LabelFace::get().glyph(static_cast<unsigned char>(c), pixels);
    if (!g) return;
    for (int row = 0; row < g->rows; ++row)
      for (int col = 0; col < g->width; ++col) {
        const unsigned a = g->coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(g->width) + static_cast<std::size_t>(col)];
        // The glyph's top counts upwards from the baseline: with the baseline at 25 and top 12,
        // row 0 lands on 13.
        const int px = x + g->left + col, py = baseline - g->top + row;
        if (a == 0 || px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
        Rgb& p = img.at(px, py);
        p = {blend(p.r, colour.r, a), blend(p.g, colour.g, a), blend(p.b, colour.b, a)};
      }
    x += g->advance;
  }
}

}  // namespace vboard

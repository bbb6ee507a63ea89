// Rasterising characters of real font files (BDF, PCF, OpenType, TrueType
// and collections) through FreeType into one-bit glyph cells.
#pragma once

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bitmap.h"

namespace fontconv {

// Where a glyph goes inside its cell.
struct Placement {
  int cell_width = 8;
  int cell_height = 16;
  // Baseline in rows from the top of the cell; kAuto takes the font's
  // ascent, centring ascent + descent in the cell when they differ from it.
  static constexpr int kAuto = INT_MIN;
  int baseline = kAuto;
  // Extra shift applied after placement.
  int dx = 0;
  int dy = 0;
};

// The same placement in a cell grown by `margin` on every side.
inline Placement padded(Placement p, int margin) {
  // Centring in the wider cell already moves the glyph right by margin.
  p.cell_width += 2 * margin;
  p.cell_height += 2 * margin;
  if (p.baseline != Placement::kAuto) p.baseline += margin;
  return p;
}

// How an outline is turned into bits: FreeType's monochrome rasteriser
// (threshold < 0), or anti-aliased coverage cut at `threshold` (0..255).
struct Rendering {
  int pixel_size = 16;
  int threshold = -1;
};

class FreeTypeLibrary;

// One face of a font file at one pixel size. Not thread-safe: a thread
// that rasterises in parallel opens its own.
class Font {
 public:
  // nullptr and a reason in *error if the file or face cannot be used.
  static std::unique_ptr<Font> open(const std::string& path, int face_index, const Rendering& rendering,
                                    std::string* error);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool has(char32_t cp) const;

  // The character placed in its cell, or nullopt if the face lacks it.
  // *clipped (if given) receives the count of ink pixels outside the cell.
  std::optional<tools::Bitmap> cell(char32_t cp, const Placement& placement, int* clipped = nullptr) const;

  // Ascent and descent of the chosen size, in pixels (descent positive).
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  bool fixed_size() const { return fixed_; }
  const std::string& path() const { return path_; }
  std::string describe() const;  // family, style, size: for file banners

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
  int ascent_ = 0;
  int descent_ = 0;
  bool fixed_ = false;
  int threshold_ = -1;
};

// Characters whose glyph is blank by design (spaces). Any other character
// that a font draws blank is taken as missing from that font.
bool blank_by_design(char32_t cp);

// A report of what a font file offers: faces, fixed sizes, metrics.
std::string font_info(const std::string& path, std::string* error);

}  // namespace fontconv

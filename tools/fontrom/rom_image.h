// Building the font ROM image from font files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rom_layout.h"

namespace fontrom {

struct FontChoice {
  std::string path;
  int face = 0;
  int pixel_size = 0;  // 0: the cell height
};

// Fonts for each region, first choice first; later ones fill what the
// earlier ones lack. Indexed like kAsciiRegions / kGbkRegions.
struct RomFonts {
  std::array<std::vector<FontChoice>, kAsciiRegions.size()> ascii;
  std::array<std::vector<FontChoice>, kGbkRegions.size()> gbk;
};

// The fonts of Debian's font packages that the ROM is made from.
RomFonts default_fonts();

// Identification texts in UTF-8; stored in GBK.
struct IdTexts {
  std::string name = "GBK点阵字库芯片";
  std::string charset = "GBK 全集";
  std::string version = "版本1.00";
};

struct RegionStats {
  int height = 0;
  bool chinese = false;
  int characters = 0;  // codes that map to a character
  int drawn = 0;       // of those, drawn from a font
  int missing = 0;     // mapped, but no font has them (left blank)
};

struct BuildResult {
  std::vector<std::uint8_t> image;
  std::vector<RegionStats> stats;
  std::vector<std::string> inputs;  // the font files used, for the record
};

// nullopt and a reason in *error if a font cannot be opened or a text does
// not fit. `threads` only changes the speed, never the bytes.
// Outlines are anti-aliased and cut at this coverage: FreeType's
// monochrome rasteriser drops the thin strokes of some outline glyphs
// (corner brackets vanish at 24 px), coverage keeps them.
inline constexpr int kDefaultThreshold = 80;

std::optional<BuildResult> build_image(const RomFonts& fonts, const IdTexts& texts, int threads,
                                       std::string* error, int threshold = kDefaultThreshold);

// A glyph read back from the image (previews and tests).
struct GlyphView {
  int width, height;
  std::vector<std::uint8_t> bytes;
};
GlyphView read_glyph(const std::vector<std::uint8_t>& image, std::uint32_t address, const Region& region);

}  // namespace fontrom

// Address layout of the serial GBK font ROM: where each glyph lives.
//   ASCII glyphs of six sizes, indexed by the character byte itself;
//   all 126 x 190 two-byte GBK positions in four Chinese sizes.
// Glyphs are stored column by column from the left, each column
// ceil(height / 8) bytes from the top, bit 7 the upper pixel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace fontrom {

struct Region {
  int height;          // cell height in pixels (the "size")
  int width;           // cell width: height / 2 for ASCII, height for Chinese
  std::uint32_t base;  // address of glyph 0
  constexpr std::uint32_t glyph_bytes() const { return static_cast<std::uint32_t>((height + 7) / 8 * width); }
};

inline constexpr std::array<Region, 6> kAsciiRegions{{
    {12, 6, 0x080000},
    {16, 8, 0x080800},
    {24, 12, 0x081200},
    {32, 16, 0x082600},
    {48, 24, 0x084800},
    {64, 32, 0x089200},
}};

inline constexpr std::array<Region, 4> kGbkRegions{{
    {12, 12, 0x091400},
    {16, 16, 0x11DD00},
    {24, 24, 0x1DA000},
    {32, 32, 0x380000},
}};

inline constexpr int kGbkLeads = 126;    // 0x81..0xFE
inline constexpr int kGbkTrails = 190;   // 0x40..0xFE without 0x7F
inline constexpr std::uint32_t kGbkGlyphs = kGbkLeads * kGbkTrails;  // 23 940
inline constexpr int kAsciiCodes = 0x81;  // single-byte codes 0x00..0x80 the text layout can pass
inline constexpr std::uint32_t kImageSize = 0x66C200;

// Identification texts: where they are and how many bytes are read of each.
inline constexpr std::uint32_t kIdNameAddr = 0x000000, kIdNameRead = 17;
inline constexpr std::uint32_t kIdCharsetAddr = 0x000014, kIdCharsetRead = 8;
inline constexpr std::uint32_t kIdVersionAddr = 0x00001E, kIdVersionRead = 8;

constexpr bool valid_gbk(std::uint8_t lead, std::uint8_t trail) {
  return lead >= 0x81 && lead != 0xFF && trail >= 0x40 && trail != 0xFF;
}

// Position in the GBK table. The trail value 0x7F has no place of its own:
// it falls on the index of 0x7E, as the reader computes it.
constexpr std::uint32_t gbk_index(std::uint8_t lead, std::uint8_t trail) {
  const std::uint8_t row = static_cast<std::uint8_t>(lead - 0x81);
  const std::uint8_t col = static_cast<std::uint8_t>(trail < 0x7F ? trail - 0x40 : trail - 0x41);
  return static_cast<std::uint32_t>(row) * kGbkTrails + col;
}

constexpr std::optional<Region> ascii_region(int size) {
  for (const auto& r : kAsciiRegions)
    if (r.height == size) return r;
  return std::nullopt;
}

constexpr std::optional<Region> gbk_region(int size) {
  for (const auto& r : kGbkRegions)
    if (r.height == size) return r;
  return std::nullopt;
}

constexpr std::optional<std::uint32_t> gbk_address(std::uint8_t lead, std::uint8_t trail, int size) {
  const auto r = gbk_region(size);
  if (!r || !valid_gbk(lead, trail)) return std::nullopt;
  return r->base + gbk_index(lead, trail) * r->glyph_bytes();
}

constexpr std::optional<std::uint32_t> ascii_address(std::uint8_t code, int size) {
  const auto r = ascii_region(size);
  if (!r) return std::nullopt;
  return r->base + static_cast<std::uint32_t>(code) * r->glyph_bytes();
}

// The regions fit: each ASCII region holds codes 0x00..0x80 before the
// next base, and the last Chinese region ends where the image does.
constexpr bool regions_fit() {
  for (std::size_t i = 0; i + 1 < kAsciiRegions.size(); ++i)
    if (kAsciiRegions[i].base + kAsciiCodes * kAsciiRegions[i].glyph_bytes() > kAsciiRegions[i + 1].base)
      return false;
  const Region last_ascii = kAsciiRegions.back();
  if (last_ascii.base + kAsciiCodes * last_ascii.glyph_bytes() > kGbkRegions.front().base) return false;
  for (std::size_t i = 0; i + 1 < kGbkRegions.size(); ++i)
    if (kGbkRegions[i].base + kGbkGlyphs * kGbkRegions[i].glyph_bytes() > kGbkRegions[i + 1].base) return false;
  return kGbkRegions.back().base + kGbkGlyphs * kGbkRegions.back().glyph_bytes() == kImageSize;
}
static_assert(regions_fit(), "font ROM regions overlap or miss the image end");

}  // namespace fontrom

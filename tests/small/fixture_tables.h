// Glyph and picture tables the tests link in place of the generated ones,
// each made so that what a test sees tells which bytes were drawn:
// - asc16: every printable glyph sets only its pixels (0,0) and (7,15); the space sets none.
// - sz32: glyph n sets only its pixel (n, 0).
// - hz16: record i sets only its pixel (i % 16, i / 16); the keys are those
//   of the shows' table, in its order, duplicates included.
// - pictures: all black but for marked pixels (below).
#pragma once

#include <cstdint>

namespace small_test {

// Marks of the picture fixtures, as RGB565.
inline constexpr std::uint16_t kQqFirst = 0x001F;   // gImage_qq pixel 0: stored 1F 00
inline constexpr std::uint16_t kQqLast = 0xF800;    // gImage_qq pixel 1599
inline constexpr std::uint16_t kXhrFirst = 0xF800;  // the 128x128 pictures' pixel 0
inline constexpr std::uint16_t kXnhFirst = 0x07E0;
inline constexpr std::uint16_t kAtmFirst = 0xFFE0;
inline constexpr std::uint16_t kFullLast = 0xFFFF;  // and their pixel 16383
inline constexpr std::uint16_t kPic123First = 0x001F;  // gImage_123 pixel 0: stored 00 1F
inline constexpr std::uint16_t kPic123Last = 0xF800;   // gImage_123 pixel 20479

// Records of hz16 that hold the character, in table order.
inline constexpr int kJiRecordsSlim[] = {4, 28, 53};  // 技
inline constexpr int kHuiRecord = 50;                 // 回

}  // namespace small_test

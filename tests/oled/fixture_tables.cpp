// Glyph tables for the driver tests: every byte non-zero and hard to mistake
// for its neighbours, so a test sees which table bytes were sent (and that a
// blank cell did not come from the table). The unused half of each Hzk row
// holds a marker that must never reach the link.
#include "fixture_tables.h"

#include "oledfont.h"

namespace oled_test {

constexpr unsigned char pattern(unsigned i, unsigned salt) {
  unsigned s = (i + 1) * 2654435761u ^ salt;
  s ^= s >> 15;
  s *= 2246822519u;
  s ^= s >> 13;
  const auto b = static_cast<unsigned char>(s);
  return b == 0 ? 0x5A : b;
}

}  // namespace oled_test

#define OT_B(i) oled_test::pattern(i, 0xF00D)
#define OT_G(c)                                                                                                    \
  OT_B((c)*16 + 0), OT_B((c)*16 + 1), OT_B((c)*16 + 2), OT_B((c)*16 + 3), OT_B((c)*16 + 4), OT_B((c)*16 + 5),      \
      OT_B((c)*16 + 6), OT_B((c)*16 + 7), OT_B((c)*16 + 8), OT_B((c)*16 + 9), OT_B((c)*16 + 10), OT_B((c)*16 + 11), \
      OT_B((c)*16 + 12), OT_B((c)*16 + 13), OT_B((c)*16 + 14), OT_B((c)*16 + 15)
#define OT_G10(t)                                                                                                  \
  OT_G((t)*10 + 0), OT_G((t)*10 + 1), OT_G((t)*10 + 2), OT_G((t)*10 + 3), OT_G((t)*10 + 4), OT_G((t)*10 + 5),      \
      OT_G((t)*10 + 6), OT_G((t)*10 + 7), OT_G((t)*10 + 8), OT_G((t)*10 + 9)

extern "C" {
const unsigned char F8X16[1520] = {OT_G10(0), OT_G10(1), OT_G10(2), OT_G10(3), OT_G10(4), OT_G10(5), OT_G10(6),
                                   OT_G10(7), OT_G10(8), OT_G(90),  OT_G(91),  OT_G(92),  OT_G(93),  OT_G(94)};
unsigned char Hzk[12][32];
}

namespace oled_test {

namespace {
struct FillHzk {
  FillHzk() {
    for (unsigned r = 0; r < 12; ++r)
      for (unsigned c = 0; c < 32; ++c) Hzk[r][c] = c < 16 ? pattern(r * 32 + c, 0xBEEF) : kHzkUnusedMarker;
  }
} fill_hzk;
}  // namespace

std::vector<std::uint8_t> glyph_upper(std::uint8_t c) {
  return {F8X16 + (c - 0x20) * 16, F8X16 + (c - 0x20) * 16 + 8};
}
std::vector<std::uint8_t> glyph_lower(std::uint8_t c) {
  return {F8X16 + (c - 0x20) * 16 + 8, F8X16 + (c - 0x20) * 16 + 16};
}

}  // namespace oled_test

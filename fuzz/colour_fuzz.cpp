// The colour panel's drawing primitives and text routines (embedded fonts
// and the font ROM's) with arbitrary coordinates, boxes, sizes, colours and
// bytes, on the recording stand-in for the chip layer. The work of one call
// is bounded by what it may draw; going past the bound is a finding.
#include <algorithm>
#include <cstdlib>

#include "GBK_LibDrive.h"
#include "Text.h"
#include "fake_chip.h"
#include "fuzz_input.h"
#include "lcd.h"

namespace {

// Bytes on the link per point written: the x and y windows and the colour.
constexpr std::uint64_t kBytesPerPoint = 16;
// A font-ROM character: a 64x64 glyph's points and the ROM read behind it.
constexpr std::uint64_t kRomGlyph = 64 * 64 * kBytesPerPoint + 1024;
constexpr std::uint64_t kFillLimit = 65 * 65;  // pixels: the largest rectangle the harness fills

// The bytes exchanged since the last look (the stand-in counts them at the
// byte level and keeps none).
void forget() {
  auto& chip = fake_chip::board();
  chip.exchanges = 0;
  chip.reg_writes.clear();
}

std::uint64_t link_bytes() { return fake_chip::board().exchanges; }

// Ends up to 127 pixels from the start, inside the 16-bit range, and text
// of a few characters: longer lines and strings only take longer through
// the same code (the driver tests draw lines across the whole range).
u16 near(u16 start, u16 offset) { return static_cast<u16>(std::clamp(start + (offset & 0xFF) - 0x7F, 0, 0xFFFF)); }
constexpr std::size_t kMaxText = 8;

void within(std::uint64_t bound, const char* what) {
  if (link_bytes() > bound) fuzz::finding(what);
  forget();
}

bool initialised = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!initialised) {
    fake_chip::board().restart();
    fake_chip::board().record = false;  // the bytes are counted, neither kept nor the pins looked at
    fake_chip::board().byte_level = true;
    LCD_Init();
    initialised = true;
  }
  forget();
  fuzz::Input in(data, size);
  const std::uint8_t op = in.u8();
  const u16 x1 = in.u16(), y1 = in.u16(), x2 = near(x1, in.u16()), y2 = near(y1, in.u16()), colour = in.u16();
  const u8 size_arg = in.u8(), mode = in.u8();
  BACK_COLOR = in.u16();
  LCD_Display_Dir(static_cast<u8>(in.u8() & 3));
  forget();
  const std::uint64_t distance = static_cast<std::uint64_t>(std::max(std::abs(x2 - x1), std::abs(y2 - y1)));
  const std::string text = in.rest().substr(0, kMaxText);
  const auto* bytes = reinterpret_cast<const u8*>(text.c_str());
  const std::uint64_t glyph_points = 24ull * 24 * (text.size() + 1);
  switch (op % 12) {
    case 0:
      LCD_DrawLine(x1, y1, x2, y2, colour);
      within((distance + 2) * kBytesPerPoint, "LCD_DrawLine wrote more points than its length");
      break;
    case 1:
      LCD_DrawRectangle(x1, y1, x2, y2, colour);
      within((2ull * std::abs(x2 - x1) + 2ull * std::abs(y2 - y1) + 8) * kBytesPerPoint,
             "LCD_DrawRectangle wrote more than its four sides");
      break;
    case 2: {
      // Fills of up to 64x64 pixels, wrapping at the end of the range; a larger one is merely long.
      const u16 ex = static_cast<u16>(x1 + (x2 & 0x3F)), ey = static_cast<u16>(y1 + (y2 & 0x3F));
      LCD_Fill(x1, y1, ex, ey, colour);
      within(4 * kFillLimit + 64, "LCD_Fill wrote more than its rectangle");
      break;
    }
    case 3:
      LCD_Draw_Circle(x1, y1, size_arg, colour);
      within(8ull * (size_arg + 2) * kBytesPerPoint, "LCD_Draw_Circle wrote more than eight points a step");
      break;
    case 4:
      LCD_ShowChar(x1, y1, static_cast<u8>(x2), size_arg, colour, mode);
      within(24ull * 24 * kBytesPerPoint, "LCD_ShowChar wrote more than one cell");
      break;
    case 5:
      Show_Str(x1, y1, x2, y2, text.c_str(), size_arg, colour, mode);
      within(glyph_points * kBytesPerPoint, "Show_Str wrote more than its characters");
      break;
    case 6:
      Show_Font(x1, y1, bytes, size_arg, colour, mode);
      within(24ull * 24 * kBytesPerPoint, "Show_Font wrote more than one cell");
      break;
    case 7:
      Draw_Font16B(x1, y1, colour, text.c_str());
      within(glyph_points * kBytesPerPoint, "Draw_Font16B wrote more than its characters");
      break;
    case 8:
      Draw_Font24B(x1, y1, colour, text.c_str());
      within(glyph_points * kBytesPerPoint, "Draw_Font24B wrote more than its characters");
      break;
    case 9:
      GBK_Show_Str(x1, y1, x2, y2, bytes, size_arg, colour, BACK_COLOR, mode);
      within(kRomGlyph * (text.size() + 1),
             "GBK_Show_Str wrote more than its characters");
      break;
    case 10:
      GBK_Show_StrMid(x1, y1, size_arg, static_cast<u8>(x2), colour, BACK_COLOR, bytes);
      within(kRomGlyph * (text.size() + 1),
             "GBK_Show_StrMid wrote more than its characters");
      break;
    default:
      DrawFontASC_GBK64B(x1, y1, colour, bytes);
      within(kRomGlyph * (text.size() + 1),
             "DrawFontASC_GBK64B wrote more than its characters");
      break;
  }
  return 0;
}

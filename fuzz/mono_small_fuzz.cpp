// The mono OLED's and the small panels' text routines and drawing
// primitives with arbitrary positions, boxes, colours, numbers and bytes,
// each on the byte-level stand-in for the chip layer and its bit-banged
// link (one build per family: FUZZ_OLED or FUZZ_SMALL). Every call's work is
// bounded by what it may draw, in bytes on the link; passing the bound is a
// finding, so a slow input shows as one.
#include <algorithm>
#include <cstdlib>

#include "fake_chip.h"
#include "fuzz_input.h"
#if defined(FUZZ_OLED)
#include "oled.h"
#else
#include "GUI.h"
#include "Lcd_Driver.h"
#include "font.h"
#include "panel_variant.h"
#endif

namespace {

std::uint64_t g_budget = 0;
std::uint64_t g_spent = 0;
const char* g_what = "";

void spend() {
  if (++g_spent > g_budget) fuzz::finding(g_what);
}

void with_budget(std::uint64_t budget, const char* what) {
  g_budget = budget;
  g_spent = 0;
  g_what = what;
}

#if defined(FUZZ_OLED)
void one_case(fuzz::Input& in) {
  auto& port = fake_chip::board();
  port.restart();
  port.record = false;
  port.byte_level = true;
  port.on_byte = [](const fake_chip::LinkByte&) { spend(); };
  const u8 op = in.u8(), x = in.u8(), y = in.u8(), a = in.u8(), b = in.u8(), len = in.u8();
  const u32 num = in.u32();
  switch (op % 5) {
    case 0:
      with_budget(22, "OLED_ShowChar sent more than one cell");
      OLED_ShowChar(x, y, a);
      break;
    case 1: {
      const std::string text = in.rest();
      with_budget(22 * (text.size() + 1), "OLED_ShowString sent more than its characters");
      OLED_ShowString(x, y, reinterpret_cast<const u8*>(text.c_str()));
      break;
    }
    case 2:
      with_budget(22ull * len, "OLED_ShowNum sent more than len cells");
      OLED_ShowNum(x, y, num, len, a);
      break;
    case 3:
      with_budget(38, "OLED_ShowCHinese sent more than one cell");
      OLED_ShowCHinese(x, y, a);
      break;
    default: {
      static unsigned char picture[1024];
      for (std::size_t i = 0; i < sizeof picture; ++i) picture[i] = static_cast<unsigned char>(i * 7);
      with_budget(256ull * 256 + 3ull * 256, "OLED_DrawBMP sent more than its rectangle");
      OLED_DrawBMP(x, y, a, b, picture);
      break;
    }
  }
  port.bytes.clear();
}

#else
// Bytes on the small panel's link per point: the address window (11) and
// the pixel (2), with room to spare.
constexpr std::uint64_t kBytesPerPoint = 16;
// Text of a few characters: a longer string only takes longer through the same code.
constexpr std::size_t kMaxText = 8;

// The text's search does not stop at the first record whose key matches: a
// key that several records hold is drawn once for each of them.
std::uint64_t most_records_of_one_key() {
  static const std::uint64_t most = [] {
    std::uint64_t m = 1;
    for (int i = 0; i < hz16_num; ++i) {
      std::uint64_t n = 0;
      for (int k = 0; k < hz16_num; ++k)
        n += hz16[k].Index[0] == hz16[i].Index[0] && hz16[k].Index[1] == hz16[i].Index[1];
      m = std::max(m, n);
    }
    return m;
  }();
  return most;
}

void one_case(fuzz::Input& in) {
  auto& port = fake_chip::board();
  port.restart();
  port.record = false;
  port.byte_level = true;
  port.on_byte = [](const fake_chip::LinkByte&) { spend(); };
  const u8 op = in.u8();
  // Ends up to 127 pixels from the start, a pixel inside the 16-bit range:
  // longer lines only make the bit-banged link slow without reaching other
  // code, and a button's shadow line one pixel in from 0 or 65535 would wrap
  // round into a 65536-point line (the driver tests draw lines across the
  // whole range, and the wrapped button is a seed).
  const auto inside = [](int c) { return static_cast<u16>(std::clamp(c, 1, 0xFFFE)); };
  const auto near = [&](u16 start, u16 offset) { return inside(start + (offset & 0xFF) - 0x7F); };
  const u16 x0 = inside(in.u16()), y0 = inside(in.u16());
  const u16 x1 = near(x0, in.u16()), y1 = near(y0, in.u16());
  const u16 fc = in.u16(), bc = in.u16();
  const std::uint64_t distance = static_cast<std::uint64_t>(std::max(std::abs(x1 - x0), std::abs(y1 - y0)));
  switch (op % 5) {
    case 0:
      with_budget((distance + 2) * kBytesPerPoint, "Gui_DrawLine wrote more points than its length");
      Gui_DrawLine(x0, y0, x1, y1, fc);
      break;
    case 1: {
      // The six edges as the button draws them: its inner shadow lines sit
      // one pixel in, in 16-bit coordinates, so at 0 or 65535 they wrap
      // round to the other end of the range (65536 points, off the glass).
      const auto in_by_one = [](u16 c, int by) { return static_cast<u16>(c + by); };
      const u16 edges[6][4] = {{x0, y0, x1, y0},
                               {x0, y0, x0, y1},
                               {in_by_one(x0, 1), in_by_one(y1, -1), x1, in_by_one(y1, -1)},
                               {x0, y1, x1, y1},
                               {in_by_one(x1, -1), in_by_one(y0, 1), in_by_one(x1, -1), y1},
                               {x1, y0, x1, y1}};
      std::uint64_t points = 0;
      for (const auto& e : edges)
        points += static_cast<std::uint64_t>(std::max(std::abs(e[2] - e[0]), std::abs(e[3] - e[1]))) + 2;
      with_budget(points * kBytesPerPoint, "DisplayButtonUp wrote more than its six edges");
      DisplayButtonUp(x0, y0, x1, y1);
      break;
    }
    case 2: {
      const u16 r = static_cast<u16>(in.u8() & 0x3F);  // the work grows with R; larger ones are only slow
      with_budget(8ull * (r + 2) * kBytesPerPoint, "Gui_Circle wrote more than eight points a step");
      Gui_Circle(x0, y0, r, fc);
      break;
    }
    case 3:
      with_budget(32ull * 32 * kBytesPerPoint, "Gui_DrawFont_Num32 wrote more than one cell");
      Gui_DrawFont_Num32(x0, y0, fc, bc, x1);
      break;
    default: {
      const std::string text = in.rest().substr(0, kMaxText);
      with_budget(16ull * 16 * (text.size() + 1) * most_records_of_one_key() * kBytesPerPoint,
                  "Gui_DrawFont_GBK16 wrote more than its characters");
      Gui_DrawFont_GBK16(x0, y0, fc, bc, reinterpret_cast<const u8*>(text.c_str()));
      break;
    }
  }
}

#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  one_case(in);
  return 0;
}

// Midpoint circle of the 128x160 module's drawing library.
#include "GUI.h"

namespace {

// Mirrors one offset pair into eight octants, so the caller walks an eighth of the circle.
void plot_octants(u16 X, u16 Y, u16 a, u16 b, u16 fc) {
  Gui_DrawPoint(static_cast<u16>(X + a), static_cast<u16>(Y + b), fc);
  Gui_DrawPoint(static_cast<u16>(X - a), static_cast<u16>(Y + b), fc);
  Gui_DrawPoint(static_cast<u16>(X + a), static_cast<u16>(Y - b), fc);
  Gui_DrawPoint(static_cast<u16>(X - a), static_cast<u16>(Y - b), fc);
  Gui_DrawPoint(static_cast<u16>(X + b), static_cast<u16>(Y + a), fc);
  Gui_DrawPoint(static_cast<u16>(X - b), static_cast<u16>(Y + a), fc);
  Gui_DrawPoint(static_cast<u16>(X + b), static_cast<u16>(Y - a), fc);
  Gui_DrawPoint(static_cast<u16>(X - b), static_cast<u16>(Y - a), fc);
}

}  // namespace

extern "C" void Gui_Circle(u16 X, u16 Y, u16 R, u16 fc) {
  u16 a = 0;
  u16 b = R;
  // Signed, since it starts below zero for any radius above 1: R = 50 gives -97.
  s32 c = 3 - 2 * static_cast<s32>(R);
  while (a < b) {
    plot_octants(X, Y, a, b, fc);
    if (c < 0) {
      c += 4 * a + 6;
    } else {
      c += 4 * (static_cast<s32>(a) - b) + 10;
      b = static_cast<u16>(b - 1);
    }
    a = static_cast<u16>(a + 1);
  }
  // The diagonal point is plotted just when a and b meet exactly; a radius of 0 skips the loop and
  // draws its centre here.
  if (a == b) plot_octants(X, Y, a, b, fc);
}

// The project's own pictures, drawn procedurally (see artgen.cpp).
#pragma once

#include "draw.h"

namespace art {

Colour quillon(double x, double y);     // 240x320
Colour icon_sun(double x, double y);    // 40x40
Colour hills(double x, double y);       // 128x128
Colour wheel(double x, double y);       // 128x128
Colour planet(double x, double y);      // 128x128
Colour lighthouse(double x, double y);  // 128x160

// 128x64 pictures for the monochrome module: shades of grey for the
// converter to dither, or crisp line art.
imgconv::RgbImage mono_logo();
imgconv::RgbImage mono_landscape();
imgconv::RgbImage mono_patterns();
imgconv::RgbImage mono_string_art();
imgconv::RgbImage mono_solids();
imgconv::RgbImage mono_sunburst();

}  // namespace art

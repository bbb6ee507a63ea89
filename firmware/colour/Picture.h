// The full-screen picture of the colour panel: 240x320 RGB565, high byte first.
#pragma once

extern "C" const unsigned char gImage_Quillon[153600];

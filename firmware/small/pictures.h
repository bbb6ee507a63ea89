// Pictures of the small-panel shows, RGB565. minipanel's are low byte first,
// slimpanel's high byte first.
#pragma once

extern "C" {
extern const unsigned char gImage_qq[3200];        // 40x40
extern const unsigned char gImage_XHR128[32768];   // 128x128
extern const unsigned char gImage_XNH128[32768];   // 128x128
extern const unsigned char gImage_ATM128[32768];   // 128x128
extern const unsigned char gImage_123[40960];      // 128x160
}

// The six 128x64 pictures of the OLED show, page by page from the top, 128
// bytes a page, bit 0 the top row. Their definitions are generated at build
// time into bmp_data.h, which the demo's main module includes once.
#pragma once

extern "C" {
extern unsigned char BMP1[1024];
extern unsigned char BMP2[1024];
extern unsigned char BMP3[1024];
extern unsigned char BMP4[1024];
extern unsigned char BMP5[1024];
extern unsigned char BMP6[1024];
}

// Small hand-made font tables for the layout tests, linked in place of the
// generated ones, so that each drawn cell tells which glyph it came from.
//
// ASCII: every glyph is a full block except 'A' of the 8x16 font
// (fixture::kGlyphA). Chinese: the first byte of entry k (counted from 1)
// holds k, so the glyph's top-left 8 pixels spell the entry number, and the
// top row's last byte is 01h, marking the glyph's right edge. Keys are the
// GBK codes of the demo's characters in table order.
#include "fixture_fonts.h"

#include "font.h"

#define R1(...) __VA_ARGS__
#define R2(...) __VA_ARGS__, __VA_ARGS__
#define R4(...) R2(__VA_ARGS__), R2(__VA_ARGS__)
#define R8(...) R4(__VA_ARGS__), R4(__VA_ARGS__)
#define R16(...) R8(__VA_ARGS__), R8(__VA_ARGS__)
#define R32(...) R16(__VA_ARGS__), R16(__VA_ARGS__)
#define FULL12 {R8(0xFF), R4(0xFF)}
#define FULL16 {R16(0xFF)}
#define FULL36 {R32(0xFF), R4(0xFF)}
#define ALL95(...) R32(__VA_ARGS__), R32(__VA_ARGS__), R16(__VA_ARGS__), R8(__VA_ARGS__), R4(__VA_ARGS__), \
    R2(__VA_ARGS__), R1(__VA_ARGS__)
#define GLYPH_A {0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}

extern "C" {
const unsigned char asc2_1206[95][12] = {ALL95(FULL12)};
// 33 rows before 'A' (20h..40h), 61 after it (42h..7Eh).
const unsigned char asc2_1608[95][16] = {R32(FULL16), FULL16, GLYPH_A, R32(FULL16), R16(FULL16), R8(FULL16),
                                         R4(FULL16), FULL16};
const unsigned char asc2_2412[95][36] = {ALL95(FULL36)};

#define E16(n, q, w) {{q, w}, {n, 0x01}}
const typFNT_GB16 hz16[59] = {
    E16(1, 0xB5, 0xE7),  E16(2, 0xD7, 0xD3),  E16(3, 0xBC, 0xBC),  E16(4, 0xCA, 0xF5),  E16(5, 0xD2, 0xBA),
    E16(6, 0xBE, 0xA7),  E16(7, 0xB2, 0xE2),  E16(8, 0xCA, 0xD4),  E16(9, 0xB3, 0xCC),  E16(10, 0xD0, 0xF2),
    E16(11, 0xD1, 0xD5), E16(12, 0xC9, 0xAB), E16(13, 0xCC, 0xEE), E16(14, 0xB3, 0xE4), E16(15, 0xCE, 0xC4),
    E16(16, 0xD7, 0xD6), E16(17, 0xCF, 0xD4), E16(18, 0xCA, 0xBE), E16(19, 0xCD, 0xBC), E16(20, 0xC6, 0xAC),
    E16(21, 0xB4, 0xA5), E16(22, 0xC3, 0xFE), E16(23, 0xCA, 0xE4), E16(24, 0xC8, 0xEB), E16(25, 0xC8, 0xAB),
    E16(26, 0xB3, 0xCC), E16(27, 0xBC, 0xBC), E16(28, 0xCA, 0xF5), E16(29, 0xD6, 0xA7), E16(30, 0xB3, 0xD6),
    E16(31, 0xD7, 0xA8), E16(32, 0xD7, 0xA2), E16(33, 0xC5, 0xFA), E16(34, 0xB7, 0xA2), E16(35, 0xB3, 0xC9),
    E16(36, 0xB9, 0xA6), E16(37, 0xD2, 0xC6), E16(38, 0xD1, 0xA1), E16(39, 0xD4, 0xF1), E16(40, 0xCF, 0xEE),
    E16(41, 0xC4, 0xBF), E16(42, 0xB6, 0xCC), E16(43, 0xB0, 0xB4), E16(44, 0xC8, 0xB7), E16(45, 0xB6, 0xA8),
    E16(46, 0xB3, 0xA4), E16(47, 0xB0, 0xB4), E16(48, 0xB7, 0xB5), E16(49, 0xBB, 0xD8), E16(50, 0xD4, 0xC6),
    E16(51, 0xC9, 0xBC), E16(52, 0xBC, 0xBC), E16(53, 0xC2, 0xDB), E16(54, 0xCC, 0xB3), E16(55, 0xD6, 0xD0),
    E16(56, 0xCE, 0xC4), E16(57, 0xB2, 0xE2), E16(58, 0xCA, 0xD4), {}};

#define E24(n, q, w) {{q, w}, {n, 0, 0x01}}
const typFNT_GB24 hz24[10] = {E24(1, 0xC7, 0xE0), E24(2, 0xE1, 0xB0), E24(3, 0xB4, 0xB4), E24(4, 0xD0, 0xC2),
                              E24(5, 0xD2, 0xBA), E24(6, 0xBE, 0xA7), E24(7, 0xC6, 0xC1), E24(8, 0xB2, 0xE2),
                              E24(9, 0xCA, 0xD4), {}};
}

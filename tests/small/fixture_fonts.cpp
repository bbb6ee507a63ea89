// asc16, sz32 and hz16 for the tests (layout in fixture_tables.h).
#include "font.h"

#define Z4 0, 0, 0, 0
#define Z16 Z4, Z4, Z4, Z4
// Seven sixteens and three fours make 124 zeros, which fill a 128-byte sz32 glyph after its first
// four bytes.
#define Z124 Z16, Z16, Z16, Z16, Z16, Z16, Z16, Z4, Z4, Z4
// One 16-byte glyph with only its first and last bits set, so a shifted or cut drawing shows.
#define A1 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01
#define A2 A1, A1
#define A10 A2, A2, A2, A2, A2
#define A94 A10, A10, A10, A10, A10, A10, A10, A10, A10, A2, A2

// A blank glyph, 94 marked ones and a closing zero: 16 + 94 * 16 + 1 = 1521.
extern "C" const unsigned char asc16[1521] = {Z16, A94, 0};

// Glyph n has only bit n set, counted from the top bit of byte 0: n = 10 gives 0x20 in byte 1.
#define NB(n, j) ((n) / 8 == (j) ? (0x80 >> ((n) % 8)) : 0)
#define N(n) NB(n, 0), NB(n, 1), NB(n, 2), NB(n, 3), Z124

extern "C" const unsigned char sz32[1921] = {N(0), N(1), N(2),  N(3),  N(4),  N(5),  N(6), N(7),
                                             N(8), N(9), N(10), N(11), N(12), N(13), N(14), 0};

// Two bytes make a row, so record 27 sets 0x10 in byte 3: row 1, column 11.
#define MB(i, k) ((i) / 16 * 2 + (i) % 16 / 8 == (k) ? (0x80 >> ((i) % 8)) : 0)
#define M8(i, k) MB(i, k), MB(i, k + 1), MB(i, k + 2), MB(i, k + 3), MB(i, k + 4), MB(i, k + 5), MB(i, k + 6), MB(i, k + 7)
// Only the literal's first two bytes form the index, so it depends on the encoding the compiler
// stores strings in.
#define REC(i, ch) \
  {{static_cast<unsigned char>(ch[0]), static_cast<unsigned char>(ch[1])}, {M8(i, 0), M8(i, 8), M8(i, 16), M8(i, 24)}}

// Repeated characters, such as records 10 and 27, still differ in their bitmaps, which tells which
// one was drawn.
extern "C" const typFNT_GB162 hz16[] = {
    REC(0, "电"),  REC(1, "子"),  REC(2, "松"),  REC(3, "涛"),  REC(4, "技"),  REC(5, "术"),  REC(6, "液"),
    REC(7, "晶"),  REC(8, "测"),  REC(9, "试"),  REC(10, "程"), REC(11, "序"), REC(12, "颜"), REC(13, "色"),
    REC(14, "填"), REC(15, "充"), REC(16, "文"), REC(17, "字"), REC(18, "显"), REC(19, "示"), REC(20, "图"),
    REC(21, "片"), REC(22, "触"), REC(23, "摸"), REC(24, "输"), REC(25, "入"), REC(26, "全"), REC(27, "程"),
    REC(28, "技"), REC(29, "术"), REC(30, "支"), REC(31, "持"), REC(32, "专"), REC(33, "注"), REC(34, "批"),
    REC(35, "发"), REC(36, "成"), REC(37, "功"), REC(38, "移"), REC(39, "选"), REC(40, "择"), REC(41, "项"),
    REC(42, "目"), REC(43, "短"), REC(44, "按"), REC(45, "确"), REC(46, "定"), REC(47, "长"), REC(48, "按"),
    REC(49, "返"), REC(50, "回"),
#if defined(DISPLAY_VARIANT_SLIMPANEL)
    REC(51, "云"), REC(52, "杉"), REC(53, "技"), REC(54, "论"), REC(55, "坛"), REC(56, "中"), REC(57, "文"),
    REC(58, "测"), REC(59, "试"),
#endif
    {{0, 0}, {}},
};

#if defined(DISPLAY_VARIANT_SLIMPANEL)
// 51 common records, 9 for this variant and the closing one.
static_assert(sizeof(hz16) / sizeof(hz16[0]) == 61);
#else
static_assert(sizeof(hz16) / sizeof(hz16[0]) == 52);
#endif

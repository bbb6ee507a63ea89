/* Picture tables for the tests (marks in fixture_tables.h). */
const unsigned char gImage_qq[3200] = {[0] = 0x1F, [1] = 0x00, [3198] = 0x00, [3199] = 0xF8};
/* Low byte first: 00 F8 is 0xF800. Bytes without an initializer are zero, hence black. */
const unsigned char gImage_XHR128[32768] = {[0] = 0x00, [1] = 0xF8, [32766] = 0xFF, [32767] = 0xFF};
const unsigned char gImage_XNH128[32768] = {[0] = 0xE0, [1] = 0x07, [32766] = 0xFF, [32767] = 0xFF};
const unsigned char gImage_ATM128[32768] = {[0] = 0xE0, [1] = 0xFF, [32766] = 0xFF, [32767] = 0xFF};
/* High byte first, unlike the tables above: the closing F8 00 is 0xF800, at pixel 40958 / 2 =
   20479. */
const unsigned char gImage_123[40960] = {[0] = 0x00, [1] = 0x1F, [40958] = 0xF8, [40959] = 0x00};

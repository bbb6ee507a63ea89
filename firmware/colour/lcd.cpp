// The colour panel driver: frames on SPI2, bring-up, orientation, windows,
// clear, the drawing primitives and ASCII characters.
//
// Every write is a frame of its own: PB12 low, PB1 for command or data, the
// bytes, PB12 high. The panel is only written, never read back.
#include "lcd.h"

#include "display/st7789v.h"
#include "display_init.h"
#include "font.h"
#include "lcd_variant.h"

_lcd_dev lcddev;
u16 POINT_COLOR = 0x0000;
u16 BACK_COLOR = 0xFFFF;
uint16_t D_Color = BLUE;
uint16_t B_Color = WHITE;

namespace {

namespace cmd = display::st7789v;
using namespace cmd::madctl;

// The panel's bring-up after the software reset: one command frame, then
// one data frame per parameter byte, then an optional wait.
constexpr display::InitStep kInitSequence[] = {
    {cmd::kMadctl, 1, {0x00}, 0},  // top-down, left-right, RGB
    {cmd::kColmod, 1, {cmd::colmod::k16Bit}, 0},
    // panel timing and voltages
    {cmd::kPorctrl, 5, {0x0C, 0x0C, 0x00, 0x33, 0x33}, 0},
    {cmd::kGctrl, 1, {0x35}, 0},
    {cmd::kVcoms, 1, {0x19}, 0},
    {cmd::kLcmctrl, 1, {cmd::lcmctrl::kReset}, 0},
    {cmd::kVdvVrhEn, 1, {0x01}, 0},  // VDV/VRH from the commands below
    {cmd::kVrhs, 1, {0x12}, 0},
    {cmd::kVdvs, 1, {0x20}, 0},
    {cmd::kFrctrl2, 1, {0x0F}, 0},
    {cmd::kPwctrl1, 2, {0xA4, 0xA1}, 0},
    {cmd::kPvGamCtrl, 14, {0xD0, 0x04, 0x0D, 0x11, 0x13, 0x2B, 0x3F, 0x54, 0x4C, 0x18, 0x0D, 0x0B, 0x1F, 0x23}, 0},
    {cmd::kNvGamCtrl, 14, {0xD0, 0x04, 0x0C, 0x11, 0x13, 0x2C, 0x3F, 0x44, 0x51, 0x2F, 0x1F, 0x1F, 0x20, 0x23}, 0},
    {cmd::kInvOn, 0, {}, 0},     // these IPS panels show the sent colours only while inverted
    {cmd::kSlpOut, 0, {}, 120},  // the panel needs 120 ms to leave sleep
    {cmd::kDispOn, 0, {}, 200},
};
static_assert(sizeof(kInitSequence) / sizeof(kInitSequence[0]) == 16, "steps 3 to 18 of the bring-up");
static_assert(display::well_formed(kInitSequence));

// MADCTL per scan code.
constexpr u8 kMadctl[4] = {0, kMX | kMV, kMY | kMX, kMY | kMV};

// The address offsets of the current orientation (lcd_variant.h).
u16 column_offset = 0;
u16 row_offset = 0;

// Glyph tables of the three ASCII sizes; nullptr for sizes without a font.
const unsigned char* ascii_glyph(u8 size, u8 index) {
  switch (size) {
    case 12: return asc2_1206[index];
    case 16: return asc2_1608[index];
    case 24: return asc2_2412[index];
    default: return nullptr;
  }
}

constexpr u8 kAsciiFirst = 0x20;
constexpr u8 kAsciiCount = 95;
static_assert(sizeof(asc2_1206) == kAsciiCount * 12 && sizeof(asc2_1608) == kAsciiCount * 16 &&
              sizeof(asc2_2412) == kAsciiCount * 36, "95 printable characters per ASCII table");

}  // namespace

// ---- frames --------------------------------------------------------------------------------

namespace {

// Every frame is the panel selected (LCD_CS_CLR), PB1 low for a command
// (LCD_RS_CLR) or high for data (LCD_RS_SET), the bytes through SPI2's
// exchange as SPI2_ReadWriteByte makes it, the panel released (LCD_CS_SET).
template <typename... Bytes>
[[gnu::always_inline]] inline void panel_frame(GPIO_PinState level, Bytes... bytes) {
  chip::spi_write_frame(&SPI2_Handler, kSpi2TimeoutMs, LCD_PORT, colour::pins::kSelect, colour::pins::kDataCommand,
                        level, bytes...);
}

}  // namespace

void LCD_WR_REG(u16 regval) { panel_frame(GPIO_PIN_RESET, static_cast<u8>(regval & 0xFF)); }

void LCD_WR_DATA8(u8 data) { panel_frame(GPIO_PIN_SET, data); }

void LCD_WR_DATA16(u16 data) { panel_frame(GPIO_PIN_SET, static_cast<u8>(data >> 8), static_cast<u8>(data & 0xFF)); }

void LCD_WriteReg(u16 LCD_Reg, u16 LCD_RegValue) {
  LCD_WR_REG(LCD_Reg);
  LCD_WR_DATA8(static_cast<u8>(LCD_RegValue & 0xFF));
}

void LCD_WriteRAM_Prepare(void) { LCD_WR_REG(lcddev.wramcmd); }

// ---- bring-up ------------------------------------------------------------------------------

void LCD_HardwareRest(void) {
  // PB14 already belongs to SPI2 here, so no pulse reaches the panel; the
  // software reset that follows does the job. The waits stay in the sequence.
  LCD_RST_Clr;
  LCD_Delay_ms(50);
  LCD_RST_Set;
  LCD_Delay_ms(30);
}

void LCD_SoftRest(void) {
  LCD_WR_REG(cmd::kSwReset);
  LCD_Delay_ms(50);
}

void LCD_GPIO_Init(void) {
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOBEN);
  GPIO_InitTypeDef pins{};
  pins.Pin = colour::pins::kBacklight | colour::pins::kDataCommand | colour::pins::kSelect;
  pins.Mode = GPIO_MODE_OUTPUT_PP;
  pins.Pull = GPIO_PULLUP;
  pins.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  HAL_GPIO_Init(LCD_PORT, &pins);

  LCD_BLK_SET;
  LCD_RS_SET;
  LCD_CS_SET;

  SPI2_Init();
  SPI2_SetSpeed(SPI_BAUDRATEPRESCALER_4);  // 50 MHz from here on
  LCD_HardwareRest();
  LCD_BLK_SET;
}

void LCD_Init(void) {
  LCD_GPIO_Init();
  LCD_SoftRest();
  LCD_Delay_ms(50);
  display::play(
      kInitSequence, std::size(kInitSequence), [](u8 command) { LCD_WR_REG(command); },
      [](u8 parameter) { LCD_WR_DATA8(parameter); }, [](u16 ms) { LCD_Delay_ms(ms); });
  LCD_Display_Dir(LCD_DIR_Mode);
  LCD_BLK_SET;
  LCD_Clear(WHITE);
}

// ---- geometry ------------------------------------------------------------------------------

void LCD_Scan_Dir(u8 dir) {
  const u8 regval = dir < 4 ? kMadctl[dir] : kMadctl[0];
  LCD_WriteReg(cmd::kMadctl, regval);
}

void LCD_Display_Dir(u8 dir) {
  const LcdOrientation& o = colour::kVariant.orientation[dir < 4 ? dir : 0];
  lcddev.width = o.width;
  lcddev.height = o.height;
  lcddev.dir = o.dir_flag;
  lcddev.wramcmd = cmd::kRamwr;
  lcddev.setxcmd = cmd::kCaset;
  lcddev.setycmd = cmd::kRaset;
  column_offset = o.column_offset;
  row_offset = o.row_offset;
  LCD_Set_Window(0, 0, lcddev.width, lcddev.height);
  LCD_Scan_Dir(o.scan_code);
}

void LCD_Set_Window(u16 sx, u16 sy, u16 width, u16 height) {
  const u16 ex = static_cast<u16>(sx + width - 1);
  const u16 ey = static_cast<u16>(sy + height - 1);
  LCD_WR_REG(lcddev.setxcmd);
  LCD_WR_DATA16(static_cast<u16>(sx + column_offset));
  LCD_WR_DATA16(static_cast<u16>(ex + column_offset));
  LCD_WR_REG(lcddev.setycmd);
  LCD_WR_DATA16(static_cast<u16>(sy + row_offset));
  LCD_WR_DATA16(static_cast<u16>(ey + row_offset));
}

// Only the start addresses: the panel keeps the end column and end row of
// the last full window, which every operation leaves at the full screen.
void LCD_SetCursor(u16 Xpos, u16 Ypos) {
  LCD_WR_REG(lcddev.setxcmd);
  LCD_WR_DATA16(static_cast<u16>(Xpos + column_offset));
  LCD_WR_REG(lcddev.setycmd);
  LCD_WR_DATA16(static_cast<u16>(Ypos + row_offset));
}

void LCD_Clear(u16 color) {
  LCD_Set_Window(0, 0, lcddev.width, lcddev.height);
  const u32 totalpoint = static_cast<u32>(lcddev.width) * lcddev.height;
  LCD_SetCursor(0, 0);
  LCD_WriteRAM_Prepare();
  for (u32 index = 0; index < totalpoint; ++index) LCD_WR_DATA16(color);
}

// ---- drawing -------------------------------------------------------------------------------

void LCD_Fill(u16 sx, u16 sy, u16 ex, u16 ey, u16 color) {
  // Reversed corners would make the window and the pixel count wrap round
  // to billions of pixels; such a rectangle is empty.
  if (ex < sx || ey < sy) return;
  const u16 w = static_cast<u16>(ex - sx + 1);
  const u16 h = static_cast<u16>(ey - sy + 1);
  LCD_Set_Window(sx, sy, w, h);
  LCD_WriteRAM_Prepare();
  const u32 xlen = static_cast<u32>(ex - sx + 1) * static_cast<u32>(ey - sy + 1);
  for (u32 i = 0; i < xlen; ++i) LCD_WR_DATA16(color);
  LCD_Set_Window(0, 0, lcddev.width, lcddev.height);
}

void LCD_Fast_DrawPoint(u16 x, u16 y, u16 color) {
  LCD_WR_REG(lcddev.setxcmd);
  LCD_WR_DATA16(static_cast<u16>(x + column_offset));
  LCD_WR_REG(lcddev.setycmd);
  LCD_WR_DATA16(static_cast<u16>(y + row_offset));
  LCD_WR_REG(lcddev.wramcmd);
  LCD_WR_DATA16(color);
}

void LCD_DrawLine(u16 x1, u16 y1, u16 x2, u16 y2, u16 Color) {
  int xerr = 0, yerr = 0;
  int delta_x = x2 - x1;
  int delta_y = y2 - y1;
  int uRow = x1;
  int uCol = y1;
  int incx, incy;
  if (delta_x > 0) {
    incx = 1;
  } else if (delta_x == 0) {
    incx = 0;
  } else {
    incx = -1;
    delta_x = -delta_x;
  }
  if (delta_y > 0) {
    incy = 1;
  } else if (delta_y == 0) {
    incy = 0;
  } else {
    incy = -1;
    delta_y = -delta_y;
  }
  const int distance = delta_x > delta_y ? delta_x : delta_y;
  // distance + 2 passes: the start point twice, the end point exactly once.
  // The counter is as wide as distance + 1 (up to 65 536): a 16-bit one
  // would never pass it for the longest lines.
  for (int t = 0; t <= distance + 1; ++t) {
    LCD_Fast_DrawPoint(static_cast<u16>(uRow), static_cast<u16>(uCol), Color);
    xerr += delta_x;
    yerr += delta_y;
    if (xerr > distance) {
      xerr -= distance;
      uRow += incx;
    }
    if (yerr > distance) {
      yerr -= distance;
      uCol += incy;
    }
  }
}

void LCD_DrawRectangle(u16 x1, u16 y1, u16 x2, u16 y2, u16 Color) {
  LCD_DrawLine(x1, y1, x2, y1, Color);
  LCD_DrawLine(x1, y1, x1, y2, Color);
  LCD_DrawLine(x1, y2, x2, y2, Color);
  LCD_DrawLine(x2, y1, x2, y2, Color);
}

void LCD_Draw_Circle(u16 x0, u16 y0, u8 r, u16 Color) {
  int a = 0;
  int b = r;
  int di = 3 - (r << 1);
  const auto point = [Color](int x, int y) {
    LCD_Fast_DrawPoint(static_cast<u16>(x), static_cast<u16>(y), Color);
  };
  while (a <= b) {
    point(x0 + a, y0 - b);
    point(x0 + b, y0 - a);
    point(x0 + b, y0 + a);
    point(x0 + a, y0 + b);
    point(x0 - a, y0 + b);
    point(x0 - b, y0 + a);
    point(x0 - a, y0 - b);
    point(x0 - b, y0 - a);
    a++;
    if (di < 0) {
      di += 4 * a + 6;
    } else {
      di += 10 + 4 * (a - b);
      b--;
    }
  }
}

// ASCII glyphs are stored column by column, top byte first, bit 7 the upper pixel.
void LCD_ShowChar(u16 x, u16 y, u8 num, u8 size, u16 color, u8 mode) {
  const u8 csize = static_cast<u8>((size / 8 + ((size % 8) ? 1 : 0)) * (size / 2));
  const u8 index = static_cast<u8>(num - kAsciiFirst);
  if (size != 12 && size != 16 && size != 24) return;
  // A code without a glyph (control bytes, 7Fh, 80h) draws a blank cell and
  // reads nothing outside the table.
  const unsigned char* glyph = index < kAsciiCount ? ascii_glyph(size, index) : nullptr;
  const u16 y0 = y;
  for (u8 t = 0; t < csize; ++t) {
    u8 temp = glyph != nullptr ? glyph[t] : 0;
    for (u8 t1 = 0; t1 < 8; ++t1) {
      if (temp & 0x80) {
        LCD_Fast_DrawPoint(x, y, color);
      } else if (mode == 0) {
        LCD_Fast_DrawPoint(x, y, BACK_COLOR);
      }
      temp = static_cast<u8>(temp << 1);
      y++;
      if (y - y0 == size) {
        y = y0;
        x++;
        if (x >= lcddev.width) return;
        break;  // the rest of this byte carries no pixels
      }
      if (y >= lcddev.height) return;
    }
  }
}

// Stand-ins for the panel driver, the SPI2 link, the pins and the delays.
#include "driver_fakes.h"

#include "delay.h"
#include "lcd.h"
#include "spi.h"

namespace fontrom_test {

namespace {
// Records into one global Wire what the driver does through its C entry points. A rising PB12
// opens a RomRead, SPI bytes go to the newest one while the pin is high, and the falling edge
// marks it ended. Pixels, clears and delays are appended to their own lists, so call reset_wire
// before a run or the old record stays.
Wire g_wire;
}

std::uint32_t RomRead::address() const {
  if (sent.size() < 4) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(sent[1]) << 16 | static_cast<std::uint32_t>(sent[2]) << 8 | sent[3];
}

std::vector<Placement> Wire::placements() const {
  std::vector<Placement> out;
  for (const RomRead& r : reads) {
    // A read that draws nothing takes the next pixel drawn after it, even a later glyph's; with no
    // later pixel it is dropped.
    if (r.data_bytes() == 0 || r.first_pixel >= pixels.size()) continue;
    out.push_back({r.address(), pixels[r.first_pixel].x, pixels[r.first_pixel].y});
  }
  return out;
}

Wire& reset_wire(std::uint16_t width, std::uint16_t height) {
  g_wire = Wire{};
  lcddev = _lcd_dev{width, height, 0, 0, 0x2C, 0x2A, 0x2B};
  BACK_COLOR = 0xFFFF;
  D_Color = 0x001F;
  B_Color = 0xFFFF;
  return g_wire;
}

}  // namespace fontrom_test

using fontrom_test::g_wire;

extern "C" {
_lcd_dev lcddev;
u16 POINT_COLOR = 0x0000;
u16 BACK_COLOR = 0xFFFF;
uint16_t D_Color = 0x001F;
uint16_t B_Color = 0xFFFF;

void LCD_Fast_DrawPoint(u16 x, u16 y, u16 color) {
  if (g_wire.pb12) g_wire.pixels_while_selected++;
  g_wire.pixels.push_back({x, y, color});
}

void LCD_Clear(u16 color) { g_wire.clears.push_back(color); }

void delay_ms(u16 nms) { g_wire.delays.push_back(nms); }

void HAL_GPIO_WritePin(GPIO_TypeDef* port, uint16_t pin, GPIO_PinState state) {
  if (port != GPIOB || pin != GPIO_PIN_12) {
    g_wire.other_pin_writes++;
    return;
  }
  const bool high = state == GPIO_PIN_SET;
  if (high && !g_wire.pb12) g_wire.reads.push_back({{}, {}, g_wire.pixels.size(), false});
  if (!high && g_wire.pb12 && !g_wire.reads.empty()) g_wire.reads.back().ended = true;
  g_wire.pb12 = high;
}

u8 SPI2_ReadWriteByte(u8 TxData) {
  if (!g_wire.pb12 || g_wire.reads.empty()) {
    g_wire.exchanges_without_select++;
    return 0xFF;
  }
  fontrom_test::RomRead& r = g_wire.reads.back();
  r.sent.push_back(TxData);
  u8 answer = 0xFF;  // nothing drives the line during command and address
  // The byte just pushed counts in the size, so the fifth byte of a read gives 5 - 5 = 0 and gets
  // the byte at the address itself.
  if (r.sent.size() > 4) answer = g_wire.rom(r.address() + static_cast<std::uint32_t>(r.sent.size() - 5));
  r.received.push_back(answer);
  return answer;
}
}

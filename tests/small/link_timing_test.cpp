// The small modules' link on the virtual board at 400 MHz, through the real
// GPIO model and the chip layer's pin operations: the bits go out MSB first
// on rising clock edges, and no clock phase is shorter than the ST7735S
// allows (write cycle 66 ns, clock high and low 15 ns each).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Lcd_Driver.h"
#include "delay.h"
#include "port_log.h"
#include "sys.h"
#include "vboard/virtual_board.h"
#include "vectors.h"

namespace {

using testing_board::PortLog;
using vboard::Ticks;

constexpr std::uint16_t kScl = 1u << 13, kSda = 1u << 15;

double ns(Ticks t) { return static_cast<double>(vboard::ticks_to_ns(t)); }

TEST(SmallLinkOnTheBoard, BitsKeepTheControllersClockTiming) {
  vboard::Board board;
  board.load_vectors(g_pfnVectors.handlers, 165);
  SystemCoreClock = 64'000'000;
  Cache_Enable();
  HAL_Init();
  Stm32_Clock_Init(160, 5, 2, 4);
  delay_init(400);
  LCD_GPIO_Init();

  PortLog log;
  board.observe_port(vboard::Port::B, &log);
  LCD_CS_CLR;
  SPI_WriteData(0xA5);
  SPI_WriteData(0x5A);
  LCD_CS_SET;

  std::vector<int> bits;
  std::vector<Ticks> rises, falls;
  for (const auto& c : log.changes) {
    if (!(c.before & kScl) && (c.after & kScl)) {
      rises.push_back(c.t);
      bits.push_back((c.after & kSda) ? 1 : 0);
    }
    if ((c.before & kScl) && !(c.after & kScl)) falls.push_back(c.t);
  }
  EXPECT_EQ(bits, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0}));
  ASSERT_EQ(rises.size(), 16u);
  ASSERT_EQ(falls.size(), 16u);

  double shortest_low = 1e9, shortest_high = 1e9, shortest_cycle = 1e9;
  for (std::size_t i = 0; i < 16; ++i) {
    shortest_low = std::min(shortest_low, ns(rises[i] - falls[i]));
    if (i + 1 < 16) {
      shortest_high = std::min(shortest_high, ns(falls[i + 1] - rises[i]));
      shortest_cycle = std::min(shortest_cycle, ns(rises[i + 1] - rises[i]));
    }
  }
  EXPECT_GE(shortest_cycle, 66.0);
  EXPECT_GE(shortest_low, 15.0);
  EXPECT_GE(shortest_high, 15.0);
}

}  // namespace

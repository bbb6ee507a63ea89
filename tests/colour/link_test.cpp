// The panel link: bus set-up, frames and the exact bring-up on the wire.
#include <gtest/gtest.h>

#include <sstream>

#include "driver_fixture.h"
#include "fake_chip.h"
#include "lcd.h"
#include "registers/regs.h"
#include "spi.h"

namespace {

std::vector<std::string> split(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Every event of the bring-up up to the first pixel of the white clear:
// R = byte with PB12 high, W = delay_ms.
const char* const kBringUp = R"(R ff
W 50
W 30
C 01
W 50
W 50
C 36
D 00
C 3a
D 05
C b2
D 0c
D 0c
D 00
D 33
D 33
C b7
D 35
C bb
D 19
C c0
D 2c
C c2
D 01
C c3
D 12
C c4
D 20
C c6
D 0f
C d0
D a4
D a1
C e0
D d0
D 04
D 0d
D 11
D 13
D 2b
D 3f
D 54
D 4c
D 18
D 0d
D 0b
D 1f
D 23
C e1
D d0
D 04
D 0c
D 11
D 13
D 2c
D 3f
D 44
D 51
D 2f
D 1f
D 1f
D 20
D 23
C 21
C 11
W 120
C 29
W 200
)";

#if defined(DISPLAY_VARIANT_TALLPANEL)
const char* const kWindowAndClear = R"(C 2a
D 00 00
D 00 ef
C 2b
D 00 00
D 01 3f
C 36
D 00
C 2a
D 00 00
D 00 ef
C 2b
D 00 00
D 01 3f
C 2a
D 00 00
C 2b
D 00 00
C 2c
)";
constexpr std::size_t kClearPixels = 76'800;
#else
const char* const kWindowAndClear = R"(C 2a
D 00 00
D 00 ef
C 2b
D 00 00
D 00 ef
C 36
D 00
C 2a
D 00 00
D 00 ef
C 2b
D 00 00
D 00 ef
C 2a
D 00 00
C 2b
D 00 00
C 2c
)";
constexpr std::size_t kClearPixels = 57'600;
#endif

TEST(LcdInit, WireIsTheBringUpThenFullWindowMadctlAndWhiteClear) {
  fake_chip::board().restart();
  lcddev = {};
  LCD_Init();
  const auto& ev = fake_chip::board().frames;
  std::vector<std::string> expected = split(kBringUp);
  for (auto& line : split(kWindowAndClear)) expected.push_back(line);
  ASSERT_GE(ev.size(), expected.size() + kClearPixels);
  std::vector<std::string> got;
  for (std::size_t i = 0; i < expected.size(); ++i) got.push_back(fake_chip::frame_text(ev[i]));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ev.size(), expected.size() + kClearPixels);
  std::size_t white = 0;
  for (std::size_t i = expected.size(); i < ev.size(); ++i) white += fake_chip::frame_text(ev[i]) == "D ff ff";
  EXPECT_EQ(white, kClearPixels);

  EXPECT_EQ(lcddev.width, kGlassW);
  EXPECT_EQ(lcddev.height, kGlassH);
  EXPECT_EQ(lcddev.id, 0);
  EXPECT_EQ(lcddev.dir, 0);
  EXPECT_EQ(lcddev.wramcmd, 0x2C);
  EXPECT_EQ(lcddev.setxcmd, 0x2A);
  EXPECT_EQ(lcddev.setycmd, 0x2B);
  // Ends with the panel released and the data line high; backlight on.
  EXPECT_EQ(fake_chip::board().levels & (GPIO_PIN_0 | GPIO_PIN_1 | GPIO_PIN_12), GPIO_PIN_0 | GPIO_PIN_1 | GPIO_PIN_12);
}

TEST(LcdInit, PinsAndBusAreSetUpBeforeTheFirstByte) {
  fake_chip::board().restart();
  LCD_Init();
  const auto& b = fake_chip::board();
  // PB0, PB1, PB12 driven high in that order, before SPI2 is configured.
  ASSERT_GE(b.events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b.events[i].kind, fake_chip::Event::PinWrite);
    EXPECT_EQ(b.events[i].port, GPIOB);
    EXPECT_TRUE(b.events[i].high);
  }
  EXPECT_EQ(b.events[0].pins, GPIO_PIN_0);
  EXPECT_EQ(b.events[1].pins, GPIO_PIN_1);
  EXPECT_EQ(b.events[2].pins, GPIO_PIN_12);

  ASSERT_EQ(b.gpio_inits.size(), 2u);
  EXPECT_EQ(b.gpio_inits[0].port, GPIOB);
  EXPECT_EQ(b.gpio_inits[0].init.Pin, 0x1003u);
  EXPECT_EQ(b.gpio_inits[0].init.Mode, GPIO_MODE_OUTPUT_PP);
  EXPECT_EQ(b.gpio_inits[0].init.Pull, GPIO_PULLUP);
  EXPECT_EQ(b.gpio_inits[0].init.Speed, GPIO_SPEED_FREQ_VERY_HIGH);
  EXPECT_EQ(b.gpio_inits[1].port, GPIOB);
  EXPECT_EQ(b.gpio_inits[1].init.Pin, 0xE000u);  // PB13..PB15 to SPI2
  EXPECT_EQ(b.gpio_inits[1].init.Mode, GPIO_MODE_AF_PP);
  EXPECT_EQ(b.gpio_inits[1].init.Alternate, GPIO_AF5_SPI2);

  const SPI_InitTypeDef& s = b.spi_init;
  EXPECT_EQ(s.Mode, SPI_MODE_MASTER);
  EXPECT_EQ(s.Direction, SPI_DIRECTION_2LINES);
  EXPECT_EQ(s.DataSize, SPI_DATASIZE_8BIT);
  EXPECT_EQ(s.CLKPolarity, SPI_POLARITY_HIGH);
  EXPECT_EQ(s.CLKPhase, SPI_PHASE_2EDGE);
  EXPECT_EQ(s.NSS, SPI_NSS_SOFT);
  EXPECT_EQ(s.BaudRatePrescaler, SPI_BAUDRATEPRESCALER_256);
  EXPECT_EQ(s.MasterKeepIOState, SPI_MASTER_KEEP_IO_STATE_ENABLE);
  EXPECT_EQ(s.CRCPolynomial, 7u);
  EXPECT_EQ(SPI2_Handler.Instance, SPI2);
  EXPECT_EQ(b.periph_clk.PeriphClockSelection, RCC_PERIPHCLK_SPI123);
  EXPECT_EQ(b.periph_clk.Spi123ClockSelection, RCC_SPI123CLKSOURCE_PLL);

  // The divider is /4 before the first panel byte, and the unit is enabled.
  EXPECT_EQ(b.regs.at(chip::reg::SPI2_CFG1) & SPI_CFG1_MBR, SPI_BAUDRATEPRESCALER_4);
  EXPECT_EQ(b.regs.at(chip::reg::SPI2_CR1) & SPI_CR1_SPE, SPI_CR1_SPE);
}

TEST(SpiSetSpeed, ChangesOnlyTheDividerWithTheUnitDisabled) {
  fake_chip::board().restart();
  auto& b = fake_chip::board();
  b.regs[chip::reg::SPI2_CFG1] = 0x10010007;  // /4, other fields set
  b.regs[chip::reg::SPI2_CR1] = SPI_CR1_SPE | 0x200;
  SPI2_SetSpeed(SPI_BAUDRATEPRESCALER_256);
  EXPECT_EQ(b.regs[chip::reg::SPI2_CFG1], 0x70010007u);
  EXPECT_EQ(b.regs[chip::reg::SPI2_CR1], SPI_CR1_SPE | 0x200);
  // The divider is written only while SPE is clear.
  bool enabled = true;
  for (auto [addr, value] : b.reg_writes) {
    if (addr == chip::reg::SPI2_CR1) enabled = (value & SPI_CR1_SPE) != 0;
    if (addr == chip::reg::SPI2_CFG1) {
      EXPECT_FALSE(enabled);
    }
  }
  EXPECT_TRUE(enabled);
}

TEST_F(Driver, FramesCarryTheirBytesInOneSelectPeriod) {
  LCD_WR_REG(0x1234);
  LCD_WR_DATA16(0xF800);
  LCD_WR_DATA8(0x5A);
  LCD_WriteReg(0x3A, 0x1255);
  EXPECT_EQ(frames(), (std::vector<std::string>{"C 34", "D f8 00", "D 5a", "C 3a", "D 55"}));
}

struct DirCase {
  int dir;
  const char *caset_start, *caset_end;
  const char *raset_start, *raset_end;
  const char* madctl;
  int width, height, flag;
};

TEST_F(Driver, DisplayDirSetsGeometryWindowAndScan) {
#if defined(DISPLAY_VARIANT_TALLPANEL)
  const DirCase cases[] = {
      {0, "D 00 00", "D 00 ef", "D 00 00", "D 01 3f", "D 00", 240, 320, 0},
      {1, "D 00 00", "D 01 3f", "D 00 00", "D 00 ef", "D 60", 320, 240, 0},
      {2, "D 00 00", "D 00 ef", "D 00 00", "D 01 3f", "D c0", 240, 320, 1},
      {3, "D 00 00", "D 01 3f", "D 00 00", "D 00 ef", "D a0", 320, 240, 1},
      {7, "D 00 00", "D 00 ef", "D 00 00", "D 01 3f", "D 00", 240, 320, 0},
  };
#else
  // MY (orientations 2 and 3) counts the rows from the end of the 320 memory
  // rows, so the counter that drives them starts at 80 to reach rows 0..239.
  const DirCase cases[] = {
      {0, "D 00 00", "D 00 ef", "D 00 00", "D 00 ef", "D 00", 240, 240, 0},
      {1, "D 00 00", "D 00 ef", "D 00 00", "D 00 ef", "D 60", 240, 240, 0},
      {2, "D 00 00", "D 00 ef", "D 00 50", "D 01 3f", "D c0", 240, 240, 1},
      {3, "D 00 50", "D 01 3f", "D 00 00", "D 00 ef", "D a0", 240, 240, 1},
      {7, "D 00 00", "D 00 ef", "D 00 00", "D 00 ef", "D 00", 240, 240, 0},
  };
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    fake_chip::board().clear_frames();
    LCD_Display_Dir(static_cast<u8>(c.dir));
    EXPECT_EQ(frames(), (std::vector<std::string>{"C 2a", c.caset_start, c.caset_end, "C 2b", c.raset_start,
                                                  c.raset_end, "C 36", c.madctl}));
    EXPECT_EQ(lcddev.width, c.width);
    EXPECT_EQ(lcddev.height, c.height);
    EXPECT_EQ(lcddev.dir, c.flag);
  }
}

TEST_F(Driver, WindowEndsWrapAtSixteenBitsAndCursorSendsOnlyStarts) {
  LCD_Set_Window(0, 0, 0, 0);
  LCD_Set_Window(10, 300, 20, 5);
  LCD_SetCursor(0x0102, 0x0304);
  EXPECT_EQ(frames(), (std::vector<std::string>{
                          "C 2a", "D 00 00", "D ff ff", "C 2b", "D 00 00", "D ff ff",  //
                          "C 2a", "D 00 0a", "D 00 1d", "C 2b", "D 01 2c", "D 01 30",  //
                          "C 2a", "D 01 02", "C 2b", "D 03 04"}));
}

TEST_F(Driver, ClearReopensTheFullWindowAndPaintsEveryPixelOnce) {
  LCD_Set_Window(3, 4, 5, 6);  // a narrowed window left behind by someone else
  fake_chip::board().clear_frames();
  LCD_Clear(RED);
  const auto f = frames();
  ASSERT_EQ(f.size(), 11u + kGlassW * kGlassH);
  EXPECT_EQ(f[2], "D 00 ef");
  EXPECT_EQ(f[10], "C 2c");
  EXPECT_TRUE(picture().only_rect(0, 0, kGlassW - 1, kGlassH - 1, RED));
}

// The fuzz targets read the link at the byte level (fake_chip.h,
// byte_level): the same drawing gives the same frames and font-ROM bytes as
// the wire read edge by edge, so their bounds hold for the wire too.
TEST(StandIn, ByteLevelFramesAreTheWires) {
  std::vector<fake_chip::Frame> frames[2];
  for (const bool byte_level : {false, true}) {
    auto& chip = fake_chip::board();
    chip.restart();
    chip.record_events = false;
    chip.byte_level = byte_level;
    lcddev = {};
    BACK_COLOR = WHITE;
    LCD_Init();  // the bus set-up's dummy byte goes to the font ROM's side
    LCD_DrawLine(3, 4, 40, 17, RED);
    LCD_Fill(10, 10, 13, 12, BLUE);
    frames[byte_level] = chip.frames;
  }
  EXPECT_GT(frames[0].size(), 40u);
  EXPECT_EQ(frames[0], frames[1]);
}

}  // namespace

/*
 * Checks the log of register accesses in three steps: how an address becomes a name, how a list of
 * unit names becomes indices into kAccessUnits, and which lines appear while a Board runs. In the
 * last test parse_access_units picks the units, AccessLog takes them with a stream and a size
 * bound, and the board reports its reads and writes to the log set with observe_accesses.
 */
#include "access_log.h"

#include <gtest/gtest.h>

#include <sstream>

#include "access_units.h"

namespace vboard {
namespace {

TEST(AccessLog, NamesEachAddressAfterTheRegisterList) {
  const struct {
    std::uint32_t addr;
    const char* name;
  } cases[] = {
      {chip::reg::SPI2_TXDR, "SPI2.TXDR"},
      {chip::reg::GPIOB_BSRR, "GPIOB.BSRR"},
      {chip::reg::SCB_ICIALLU, "SCB.ICIALLU"},  // past the debug block's base, still the SCB's
      {chip::reg::SCB_SHPR3 + 3, "SCB.SHPR3+3"},
      {chip::reg::NVIC_IPR(29), "NVIC+0x31D"},  // a unit's register the list does not name
      {0x40000000, ""},                         // no unit of ours
      {0x24000000, ""},                         // RAM
  };
  for (const auto& c : cases) EXPECT_EQ(AccessLog::register_name(c.addr), c.name) << std::hex << c.addr;
}

TEST(AccessLog, UnitsAreNamedOrAll) {
  std::vector<unsigned> units;
  EXPECT_EQ(parse_access_units("all", units), "");
  EXPECT_EQ(units.size(), std::size(kAccessUnits));
  // Case does not matter and a repeated unit counts once, so three names give two units in the
  // order first named. The vector still holds the result of "all", so a size of 2 also shows that
  // parsing replaces the old content.
  EXPECT_EQ(parse_access_units("spi2,GPIOB,SPI2", units), "");
  ASSERT_EQ(units.size(), 2U);
  EXPECT_EQ(kAccessUnits[units[0]].name, "SPI2");
  for (const char* bad : {"", "SPI9", "SPI2,", "SPI2,,TIM3"})
    EXPECT_NE(parse_access_units(bad, units), "") << bad;
  EXPECT_NE(parse_access_units("SPI9", units).find("GPIOB"), std::string::npos) << "the error lists the units";
}

TEST(AccessLog, LogsItsUnitsWithTheChangedBitsUntilItsBound) {
  Board board;
  std::ostringstream out;
  std::vector<unsigned> tim3;
  ASSERT_EQ(parse_access_units("TIM3", tim3), "");
  AccessLog log(out, tim3, {}, 400);
  board.observe_accesses(&log);
  constexpr std::uint32_t kTim3Clock = 1U << 1;  // RCC_APB1LENR TIM3EN
  board.write(chip::reg::RCC_APB1LENR, kTim3Clock, 4);  // not a TIM3 register: not logged
  board.write(chip::reg::TIM3_ARR, 0x1387, 4);
  EXPECT_EQ(board.read(chip::reg::TIM3_ARR, 2), 0x1387U);
  board.write(chip::reg::TIM3_ARR + 1, 0x12, 1);  // the second byte only
  const std::string first = out.str();
  // The changed bits are old value XOR new value: 0xFFFF ^ 0x1387 = 0xEC78. For the byte write
  // below it is 0x13 ^ 0x12 = 0x01.
  EXPECT_NE(first.find(" TIM3.ARR W32 0x00001387 changed 0x0000EC78\n"), std::string::npos) << first;
  EXPECT_NE(first.find(" TIM3.ARR R16 0x1387\n"), std::string::npos) << first;
  EXPECT_NE(first.find(" TIM3.ARR+1 W8 0x12 changed 0x01\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("RCC"), std::string::npos) << first;
  EXPECT_FALSE(log.cut_short());

  for (std::uint32_t i = 0; i < 100; ++i) board.write(chip::reg::TIM3_ARR, i, 4);
  // Detaches the log before its results are read; the board is declared first and so outlives it.
  board.observe_accesses(nullptr);
  EXPECT_TRUE(log.cut_short());
  // The line that reaches the bound is written whole, so the size ends between 400 and 400 plus
  // one line.
  EXPECT_GE(log.bytes(), 400U);
  EXPECT_LT(log.bytes(), 500U) << "nothing after the line that reached the bound";
  EXPECT_EQ(log.bytes(), out.str().size());
}

}  // namespace
}  // namespace vboard

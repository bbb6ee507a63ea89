// The RCC model: divider encodings, ready flags, the derived clocks, and the
// write rules of the PLL registers.
#include <gtest/gtest.h>

#include "power.h"
#include "rcc.h"
#include "test_regs.h"

using namespace test_regs;
using vboard::Board;

namespace {

TEST(ClockTree, DividerCodes) {
  // Codes 0 to 7 do not divide. From 8 on the divider doubles, except that 32 is left out: code 11
  // is 16 and code 12 is 64.
  const unsigned hpre[16] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 4, 8, 16, 64, 128, 256, 512};
  for (unsigned code = 0; code < 16; ++code) EXPECT_EQ(vboard::hpre_divider(code), hpre[code]) << code;
  const unsigned ppre[8] = {1, 1, 1, 1, 2, 4, 8, 16};
  for (unsigned code = 0; code < 8; ++code) EXPECT_EQ(vboard::ppre_divider(code), ppre[code]) << code;
}

TEST(ClockTree, Pll1DivrMinusOneEncoding) {
  struct Case {
    std::uint32_t divr;
    unsigned n, p, q, r;
    bool p_ok;
  };
  // Each field holds its factor minus one: N in bits 0-8, P from bit 9, Q from bit 16, R from bit
  // 24. In 0x0103029F they are 159, 1, 3 and 1, giving 160, 2, 4 and 2. In 0x00000403 the P field
  // is 2, so P is 3, an odd value that is not allowed.
  for (const Case c : {Case{0x0103029F, 160, 2, 4, 2, true}, Case{0x01010280, 129, 2, 2, 2, true},
                       Case{0x00000403, 4, 3, 1, 1, false}, Case{0x7F7FFFFF, 512, 128, 128, 128, true}}) {
    const auto d = vboard::decode_pll1divr(c.divr);
    EXPECT_EQ(d.n, c.n);
    EXPECT_EQ(d.p, c.p);
    EXPECT_EQ(d.q, c.q);
    EXPECT_EQ(d.r, c.r);
    EXPECT_EQ(d.p_allowed, c.p_ok) << std::hex << c.divr;
  }
}

TEST(ClockTree, ResetStateRunsFromHsi) {
  Board board;
  EXPECT_EQ(board.cpu_hz(), 64'000'000u);
  const std::uint32_t cr = board.peek32(RCC_CR);
  EXPECT_TRUE(cr & 1) << "HSION";
  EXPECT_TRUE(cr & 4) << "HSIRDY";
  EXPECT_FALSE(cr & (1U << 17)) << "HSERDY";
  EXPECT_EQ(board.peek32(RCC_PLL1DIVR), 0x01010280u);
  EXPECT_EQ(board.peek32(RCC_PLLCKSELR), 0x02020200u);
  EXPECT_EQ(board.peek32(FLASH_ACR), 0x37u);
}

TEST(ClockTree, ReadyFlagsFollowTheirEnablesAfterStartUp) {
  Board board;
  w32(RCC_CR, r32(RCC_CR) | (1U << 16));
  // The flag must be clear on the first read, so firmware that skips its wait loop is caught; poll
  // then repeats the read until the flag rises.
  EXPECT_FALSE(r32(RCC_CR) & (1U << 17)) << "HSE is not ready at once";
  EXPECT_TRUE(poll([] { return r32(RCC_CR) & (1U << 17); }));
  // Selects HSE as source and 5 as divider for PLL1. This has to come before PLL1ON, as the
  // register is locked while the PLL runs.
  w32(RCC_PLLCKSELR, 0x02020052);
  w32(RCC_CR, r32(RCC_CR) | (1U << 24));
  EXPECT_FALSE(r32(RCC_CR) & (1U << 25));
  EXPECT_TRUE(poll([] { return r32(RCC_CR) & (1U << 25); }));
  w32(RCC_CR, r32(RCC_CR) & ~(1U << 24));
  EXPECT_FALSE(r32(RCC_CR) & (1U << 25)) << "PLL1RDY drops with PLL1ON";
}

TEST(ClockTree, ProgrammedTreeGivesTheBoardsClocks) {
  Board board;
  program_clock_tree();
  // 25 MHz / 5 * 160 / 2 = 400 MHz.
  EXPECT_EQ(board.cpu_hz(), 400'000'000u);
  EXPECT_EQ(r32(RCC_CFGR) & 0x3F, 0x1Bu) << "SW = SWS = PLL1";
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(board.diagnostics_summary().empty()) << board.diagnostics_summary().front();
}

TEST(ClockTree, SwitchWaitsForItsSource) {
  Board board;
  // The request is stored but SWS keeps showing the old source. Once HSE is ready the switch
  // completes without a second write to CFGR.
  w32(RCC_CFGR, 2);  // HSE, not started
  EXPECT_EQ((r32(RCC_CFGR) >> 3) & 7, 0u);
  w32(RCC_CR, r32(RCC_CR) | (1U << 16));
  EXPECT_TRUE(poll([] { return ((r32(RCC_CFGR) >> 3) & 7) == 2; }));
  EXPECT_EQ(board.cpu_hz(), 25'000'000u);
}

TEST(ClockTree, PllRegistersAreLockedWhilePll1Runs) {
  Board board;
  program_clock_tree();
  // Asks for N = 128, and the next write for a divider of 4. Both registers keep their values, and
  // each refused write adds one diagnostic.
  w32(RCC_PLL1DIVR, 0x0103027F);
  w32(RCC_PLLCKSELR, 0x02020042);
  EXPECT_EQ(board.peek32(RCC_PLL1DIVR), 0x0103029Fu);
  EXPECT_EQ((board.peek32(RCC_PLLCKSELR) >> 4) & 0x3F, 5u);
  EXPECT_EQ(board.cpu_hz(), 400'000'000u);
  EXPECT_EQ(board.diagnostics_summary().size(), 2u);
}

TEST(ClockTree, OddPIsRejected) {
  Board board;
  w32(RCC_PLL1DIVR, 0x01030500 | 159);  // P field 2 -> P = 3
  // The whole write is dropped, not just the P field: the register still holds its reset value.
  EXPECT_EQ(board.peek32(RCC_PLL1DIVR), 0x01010280u);
  ASSERT_EQ(board.diagnostics_summary().size(), 1u);
}

TEST(ClockTree, RaisingTheClockWithoutWaitStatesOrVoltageIsReported) {
  Board board;
  // PLL to 400 MHz with VOS3 and the reset latency... then 7 wait states are plenty,
  // so lower them first to show the flash check.
  w32(FLASH_ACR, 0x00);
  w32(RCC_CR, r32(RCC_CR) | (1U << 16));
  poll([] { return r32(RCC_CR) & (1U << 17); });
  w32(RCC_PLLCKSELR, 0x02020052);
  w32(RCC_PLL1DIVR, 0x0103029F);
  w32(RCC_CR, r32(RCC_CR) | (1U << 24));
  poll([] { return r32(RCC_CR) & (1U << 25); });
  // The switch to PLL1 is the moment the clock rises, with 0 wait states and the voltage scale
  // untouched. Both complaints are expected, the flash one first.
  w32(RCC_CFGR, 3);
  const auto diags = board.diagnostics_summary();
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_NE(diags[0].find("wait states"), std::string::npos);
  EXPECT_NE(diags[1].find("voltage scale"), std::string::npos);
}

TEST(ClockTree, FlashWaitStateTable) {
  struct Case {
    std::uint64_t hz;
    int vos;
    unsigned ws;
  };
  // A limit belongs to the lower step: 70 MHz needs 0 wait states at VOS1 and one hertz more needs
  // 1. A lower voltage needs more of them: 200 MHz takes 2 at VOS1 but 4 at VOS3.
  for (const Case c : {Case{64'000'000, 3, 1}, Case{200'000'000, 1, 2}, Case{70'000'000, 1, 0},
                       Case{70'000'001, 1, 1}, Case{225'000'000, 1, 3}, Case{200'000'000, 3, 4}})
    EXPECT_EQ(vboard::flash_wait_states_needed(c.hz, c.vos), c.ws) << c.hz << " VOS" << c.vos;
}

TEST(Power, SupplyConfigurationIsWriteOnceAndVosReadyFollows) {
  Board board;
  EXPECT_FALSE(r32(PWR_CSR1) & (1U << 13)) << "ACTVOSRDY before the supply is configured";
  w32(PWR_CR3, 0x02);  // LDO, SCUEN cleared
  EXPECT_TRUE(r32(PWR_CSR1) & (1U << 13));
  w32(PWR_CR3, 0x01);  // a second configuration is ignored
  EXPECT_EQ(r32(PWR_CR3) & 0xFF, 0x02u);
  // Sets the VOS field, bits 14 and 15, to 3. The ready flag must drop first and return later, and
  // ACTVOS is read only after that.
  w32(PWR_D3CR, 0xC000);
  EXPECT_FALSE(r32(PWR_D3CR) & (1U << 13)) << "VOSRDY drops on a change";
  EXPECT_TRUE(poll([] { return r32(PWR_D3CR) & (1U << 13); }));
  EXPECT_EQ((r32(PWR_CSR1) >> 14) & 3, 3u) << "ACTVOS follows";
}

}  // namespace

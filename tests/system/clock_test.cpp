// The 400 MHz clock tree as the bring-up programs it.
#include "board_fixture.h"

namespace {

using namespace testing_board;
using namespace chip::reg;

// GoogleTest builds a new fixture for each test, so each one starts from a fresh board at 64 MHz
// and no clock setting carries over from the test before.
class ClockTree : public BoardTest {};

TEST_F(ClockTree, BringUpProgramsTheWholeTree) {
  bring_up();
  struct Expect {
    const char* what;
    chip::Addr reg;
    std::uint32_t mask, value;
  };
  // Each row compares just the bits under its mask. PLL1DIVR stores each factor minus one: N 159
  // is 0x9F, P 1 at bit 9 is 0x200, Q 3 at bit 16 and R 1 at bit 24, together 0x0103029F. The baud
  // divisor is 100 000 000 / 115 200 = 868.06, cut to 868.
  const Expect table[] = {
      {"VOS1", PWR_D3CR, PWR_D3CR_VOS, PWR_D3CR_VOS},
      {"HSE and PLL1 on, CSI on", RCC_CR, RCC_CR_HSEON | RCC_CR_PLL1ON | RCC_CR_CSION,
       RCC_CR_HSEON | RCC_CR_PLL1ON | RCC_CR_CSION},
      {"PLL1 from HSE, M = 5", RCC_PLLCKSELR, RCC_PLLCKSELR_PLLSRC | RCC_PLLCKSELR_DIVM1, 0x52},
      {"N 160, P 2, Q 4, R 2 stored minus one", RCC_PLL1DIVR, 0xFFFFFFFF, 0x0103029F},
      {"reference 4-8 MHz, wide VCO, integer", RCC_PLLCFGR,
       RCC_PLLCFGR_PLL1RGE | RCC_PLLCFGR_PLL1VCOSEL | RCC_PLLCFGR_PLL1FRACEN | RCC_PLLCFGR_DIVP1EN |
           RCC_PLLCFGR_DIVQ1EN,
       0x8 | RCC_PLLCFGR_DIVP1EN | RCC_PLLCFGR_DIVQ1EN},
      {"system clock switched to PLL1", RCC_CFGR, RCC_CFGR_SW | RCC_CFGR_SWS, 0x1B},
      {"CPU /1, AHB /2, APB3 /2", RCC_D1CFGR, 0xFFF, 0x48},
      {"APB1 /2, APB2 /2", RCC_D2CFGR, 0x770, 0x440},
      {"APB4 /4", RCC_D3CFGR, 0x70, 0x50},
      {"2 wait states, WRHIGHFREQ 2", FLASH_ACR, FLASH_ACR_LATENCY | FLASH_ACR_WRHIGHFREQ, 0x22},
      {"compensation cell", SYSCFG_CCCSR, SYSCFG_CCCSR_EN, SYSCFG_CCCSR_EN},
      {"SYSCFG clock", RCC_APB4ENR, RCC_APB4ENR_SYSCFGEN, RCC_APB4ENR_SYSCFGEN},
      {"1 ms tick at 400 MHz", SysTick_LOAD, SysTick_LOAD_RELOAD, 399'999},
      {"tick counts the processor clock, interrupts", SysTick_CTRL, 0x7, 0x7},
      {"4 pre-emption bits", SCB_AIRCR, SCB_AIRCR_PRIGROUP, 3U << 8},
      {"SysTick at priority 15", SCB_SHPR3, 0xFF000000, 0xF0000000},
      {"115200 baud from the 100 MHz APB2 clock", USART1_BRR, 0xFFFF, 868},
      {"caches on", SCB_CCR, SCB_CCR_IC | SCB_CCR_DC, SCB_CCR_IC | SCB_CCR_DC},
      {"writes go through", SCB_CACR, SCB_CACR_FORCEWT, SCB_CACR_FORCEWT},
  };
  for (const auto& e : table) {
    EXPECT_EQ(peek(e.reg) & e.mask, e.value) << e.what;
  }
  // The firmware's own figure and the rate the board runs at are separate values: delays and baud
  // rates go wrong if they disagree.
  EXPECT_EQ(SystemCoreClock, 400'000'000U);
  EXPECT_EQ(board.cpu_hz(), 400'000'000U);
  // The models complain about a clock raised before the voltage scale or the
  // flash wait states, or a bus above its limit at any moment of the switch.
  EXPECT_TRUE(board.diagnostics_summary().empty()) << board.diagnostics_summary().front();
}

// The reload value has to follow the clock. With 64 000 counts left in place at 400 MHz a tick
// would last 0.16 ms, and the 10 ms below would count about 62 ticks instead of 10.
TEST_F(ClockTree, TickRunsAtOneMillisecondBeforeAndAfterTheSwitch) {
  HAL_Init();
  EXPECT_EQ(peek(SysTick_LOAD), 63'999U);  // 64 MHz after reset
  Stm32_Clock_Init(160, 5, 2, 4);
  const std::uint32_t start = HAL_GetTick();
  board.idle(10 * kTicksPerMs);
  EXPECT_EQ(HAL_GetTick() - start, 10U);
}

TEST_F(ClockTree, RefusedSettingsLeaveThePllAlone) {
  HAL_Init();
  const std::uint32_t reset_divr = peek(RCC_PLL1DIVR);
  struct Case {
    const char* what;
    std::uint32_t m, n, p, q, r;
  } cases[] = {
      {"odd P", 5, 160, 3, 4, 2}, {"M 0", 0, 160, 2, 4, 2},   {"M 64", 64, 160, 2, 4, 2},
      {"N 3", 5, 3, 2, 4, 2},     {"N 513", 5, 513, 2, 4, 2}, {"Q 0", 5, 160, 2, 0, 2},
      {"R 129", 5, 160, 2, 4, 129},
  };
  // Each row spoils one value of the working set 5, 160, 2, 4, 2, mostly by one step past its
  // limit, so a refusal can be put down to that value alone.
  for (const auto& c : cases) {
    RCC_OscInitTypeDef osc{};
    osc.OscillatorType = RCC_OSCILLATORTYPE_HSE;
    osc.HSEState = RCC_HSE_ON;
    osc.PLL = {RCC_PLL_ON, RCC_PLLSOURCE_HSE, c.m, c.n, c.p, c.q, c.r, RCC_PLL1VCIRANGE_2, RCC_PLL1VCOWIDE, 0};
    EXPECT_EQ(HAL_RCC_OscConfig(&osc), HAL_ERROR) << c.what;
    EXPECT_EQ(peek(RCC_PLL1DIVR), reset_divr) << c.what;
    // The PLL must still be off after the last row, since the refused switch below depends on it.
    EXPECT_EQ(peek(RCC_CR) & RCC_CR_PLL1ON, 0U) << c.what;
  }
  // Switching to a PLL that is not running is refused too, at the switch
  // itself: the wait states and the dividers, which must be in place before
  // it, have been written by then.
  RCC_ClkInitTypeDef clk{};
  clk.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK;
  clk.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  clk.AHBCLKDivider = RCC_HCLK_DIV2;
  EXPECT_EQ(HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_2), HAL_ERROR);
  // SWS reports the clock in use, and 0 is HSI: the core never left it.
  EXPECT_EQ(peek(RCC_CFGR) & RCC_CFGR_SWS, 0U);
  EXPECT_EQ(peek(FLASH_ACR) & FLASH_ACR_LATENCY, 2U);
  // HPRE 8 is the code for a division by 2, the divider asked for above.
  EXPECT_EQ(peek(RCC_D1CFGR) & RCC_D1CFGR_HPRE, 8U);
  EXPECT_EQ(SystemCoreClock, 64'000'000U);
}

TEST_F(ClockTree, Spi123KernelClockSelectsPll1Q) {
  bring_up();
  chip::write32(RCC_D2CCIP1R, 4U << 12);  // per_ck, as something else might have left it
  RCC_PeriphCLKInitTypeDef sel{RCC_PERIPHCLK_SPI123, RCC_SPI123CLKSOURCE_PLL};
  EXPECT_EQ(HAL_RCCEx_PeriphCLKConfig(&sel), HAL_OK);
  // PLL1 Q is selector value 0, also the reset value, so without the 4 written first this would
  // pass even if the call wrote nothing.
  EXPECT_EQ(peek(RCC_D2CCIP1R) & RCC_D2CCIP1R_SPI123SEL, 0U);
  EXPECT_NE(peek(RCC_PLLCFGR) & RCC_PLLCFGR_DIVQ1EN, 0U);
}

// The full bring-up comes first so that the registers checked hold something other than their
// reset values.
TEST_F(ClockTree, SystemInitReturnsToTheResetTree) {
  bring_up();
  SystemInit();
  using namespace chip::reg;
  EXPECT_EQ(peek(RCC_CFGR) & (RCC_CFGR_SW | RCC_CFGR_SWS), 0U);
  EXPECT_EQ(peek(RCC_CR) & (RCC_CR_HSEON | RCC_CR_PLL1ON | RCC_CR_HSION), RCC_CR_HSION);
  EXPECT_EQ(peek(RCC_D1CFGR), 0U);
  EXPECT_EQ(peek(RCC_D2CFGR), 0U);
  EXPECT_EQ(peek(RCC_D3CFGR), 0U);
  // The reset factors, again stored minus one: N 129 (0x80), P 2 (0x200), Q 2 and R 2.
  EXPECT_EQ(peek(RCC_PLL1DIVR), 0x01010280U);
  EXPECT_EQ(peek(RCC_CIER), 0U);
  EXPECT_EQ(peek(SCB_VTOR), 0x08000000U);
  // Without full access to CP10 and CP11 the first floating-point instruction would fault.
  EXPECT_EQ(peek(SCB_CPACR) & (SCB_CPACR_CP10 | SCB_CPACR_CP11), SCB_CPACR_CP10 | SCB_CPACR_CP11);
  EXPECT_EQ(board.cpu_hz(), 64'000'000U);
  // The cycle counter runs (the DWT unlocked and enabled, no write ignored).
  const std::uint32_t c0 = chip::read32(DWT_CYCCNT);
  board.idle(vboard::kTicksPerUs * 10);  // 640 cycles at 64 MHz
  // A lower bound only, as the reads may take cycles of their own; the unsigned difference holds
  // across a counter wrap.
  EXPECT_GE(chip::read32(DWT_CYCCNT) - c0, 640U);
  EXPECT_TRUE(board.diagnostics_summary().empty()) << board.diagnostics_summary().front();
}

}  // namespace

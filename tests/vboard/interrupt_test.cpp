// Interrupt entry at access boundaries: priorities, pending, nesting, level
// lines, and the register views of the NVIC and SCB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_regs.h"
#include "vectors.h"

using namespace test_regs;
using vboard::Board;

namespace {

constexpr std::uint32_t NVIC_ISER0 = 0xE000E100, NVIC_ISPR0 = 0xE000E200, NVIC_IABR0 = 0xE000E300,
                        NVIC_IPR = 0xE000E400, SCB_ICSR = 0xE000ED04, SCB_AIRCR = 0xE000ED0C, SCB_SHPR3 = 0xE000ED20;

std::string events;

struct Rig {
  Board board;
  std::vector<vboard::Handler> vectors = std::vector<vboard::Handler>(kVectorHandlers, nullptr);
  Rig() { events.clear(); }
  void load() { board.load_vectors(vectors.data(), vectors.size()); }
  static void irq(unsigned n, std::uint8_t prio) {
    chip::write8(NVIC_IPR + n, prio);
    w32(NVIC_ISER0 + 4 * (n / 32), 1U << (n % 32));
  }
  static void pend(unsigned n) { w32(NVIC_ISPR0 + 4 * (n / 32), 1U << (n % 32)); }
};

TEST(Interrupts, HigherPriorityPreemptsEqualWaits) {
  Rig r;
  // IRQ 1 (priority 3) pends IRQ 2 (priority 1, pre-empts) and IRQ 3 (priority 3, waits).
  r.vectors[16 + 1 - 1] = [] {
    events += "1(";
    Rig::pend(2);
    events += "after2,";
    Rig::pend(3);
    events += "after3";
    events += ")";
  };
  r.vectors[16 + 2 - 1] = [] { events += "2,"; };
  r.vectors[16 + 3 - 1] = [] { events += "3"; };
  r.load();
  Rig::irq(1, 0x30);
  Rig::irq(2, 0x10);
  Rig::irq(3, 0x30);
  Rig::pend(1);
  EXPECT_EQ(events, "1(2,after2,after3)3");
  EXPECT_EQ(r.board.deepest_nesting(), 2);
}

TEST(Interrupts, SysTickAndNvicRegistersShareOneBlock) {
  // The same 1 KiB of the system control space holds SysTick and the NVIC.
  Rig r;
  r.vectors[15 - 1] = [] { events += "T"; };
  r.vectors[16 + 7 - 1] = [] { events += "7"; };
  r.load();
  Rig::irq(7, 0x20);
  w32(SYST_RVR, 63'999);
  w32(SYST_CVR, 0);
  w32(SYST_CSR, 7);
  EXPECT_EQ(r32(NVIC_ISER0), 1U << 7);
  EXPECT_EQ(r32(SYST_RVR), 63'999u);
  r.board.idle(vboard::kTicksPerMs + vboard::kTicksPerUs);
  Rig::pend(7);
  EXPECT_EQ(events, "T7");
}

// The host-compiled firmware's PRIMASK (chip::mask_interrupts): nothing of
// configurable priority is taken while it is set, even at accesses; what
// pended meanwhile is taken as soon as the outermost restore opens it.
TEST(Interrupts, MaskedInterruptsWaitForTheMaskToOpen) {
  Rig r;
  r.vectors[16 + 4 - 1] = [] { events += "4"; };
  r.load();
  Rig::irq(4, 0x20);
  const std::uint32_t outer = chip::mask_interrupts();
  Rig::pend(4);
  const std::uint32_t inner = chip::mask_interrupts();
  r32(NVIC_ISPR0);
  chip::restore_interrupts(inner);
  r32(NVIC_ISPR0);
  EXPECT_EQ(events, "");
  chip::restore_interrupts(outer);
  EXPECT_EQ(events, "4");
}

TEST(Interrupts, PendingWhileDisabledIsTakenOnEnable) {
  Rig r;
  r.vectors[16 + 5 - 1] = [] { events += "5"; };
  r.load();
  chip::write8(NVIC_IPR + 5, 0x20);
  Rig::pend(5);
  EXPECT_EQ(events, "");
  EXPECT_EQ(r32(NVIC_ISPR0) & (1U << 5), 1U << 5);
  w32(NVIC_ISER0, 1U << 5);
  EXPECT_EQ(events, "5");
  EXPECT_EQ(r32(NVIC_ISPR0) & (1U << 5), 0u);
}

TEST(Interrupts, SysTickAtLowestPriorityWaitsForAHandlerToReturn) {
  Rig r;
  r.vectors[15 - 1] = [] { events += "T"; };
  r.vectors[16 + 37 - 1] = [] {
    events += "U(";
    w32(SCB_ICSR, 1U << 26);  // PENDSTSET
    events += "active=" + std::to_string(r32(SCB_ICSR) & 0x1FF) + ",";
    events += std::to_string((r32(NVIC_IABR0 + 4) >> 5) & 1);
    events += ")";
  };
  r.load();
  w32(SCB_SHPR3, 0xF0000000);  // SysTick priority 15
  Rig::irq(37, 0x30);
  Rig::pend(37);
  EXPECT_EQ(events, "U(active=53,1)T");
}

TEST(Interrupts, PriorityBytesKeepFourBitsAndAircrNeedsItsKey) {
  Rig r;
  chip::write8(NVIC_IPR + 29, 0x1F);
  EXPECT_EQ(chip::read8(NVIC_IPR + 29), 0x10);
  w32(SCB_AIRCR, 0x00000300);  // no key: ignored
  EXPECT_EQ(r32(SCB_AIRCR), 0xFA050000u);
  w32(SCB_AIRCR, 0x05FA0300);
  EXPECT_EQ(r32(SCB_AIRCR), 0xFA050300u);
  EXPECT_THROW(w32(SCB_AIRCR, 0x05FA0304), vboard::ResetRequested);
  EXPECT_TRUE(r.board.reset_requested());
}

TEST(Interrupts, LevelLineRepeatsUntilTheSourceIsCleared) {
  // TIM3 with UIE and UIF set: a handler that does not clear UIF runs again.
  static int runs;
  runs = 0;
  Rig r;
  r.vectors[16 + 29 - 1] = [] {
    if (++runs == 3) w32(0x40000410, 0);
  };
  r.load();
  w32(RCC_APB1LENR, 2);
  w32(0x4000040C, 1);
  Rig::irq(29, 0x10);
  w32(0x40000414, 1);  // UG sets UIF
  EXPECT_EQ(runs, 3);
}

TEST(Interrupts, AStuckLevelInterruptCannotHoldTheBoard) {
  // A handler that leaves its source set and touches no register still lets
  // time pass (exception entry and return), so power-off ends it.
  static int runs;
  runs = 0;
  Rig r;
  r.vectors[16 + 29 - 1] = [] { ++runs; };
  r.load();
  w32(RCC_APB1LENR, 2);
  w32(0x4000040C, 1);
  Rig::irq(29, 0x10);
  r.board.power_off_at(r.board.now() + vboard::kTicksPerMs);
  EXPECT_THROW(w32(0x40000414, 1), vboard::PowerOff);
  EXPECT_GT(runs, 1000);
  // With no handler at all the line is shut off instead.
  Rig q;
  w32(RCC_APB1LENR, 2);
  w32(0x4000040C, 1);
  Rig::irq(29, 0x10);
  w32(0x40000414, 1);
  EXPECT_EQ(r32(NVIC_ISER0) & (1U << 29), 0u);
  ASSERT_EQ(q.board.diagnostics_summary().size(), 1u);
}

TEST(Interrupts, CacheEnableChecksInvalidation) {
  Rig r;
  w32(0xE000ED14, r32(0xE000ED14) | (1U << 17));  // IC without ICIALLU
  ASSERT_EQ(r.board.diagnostics_summary().size(), 1u);
  w32(0xE000ED84, 0);
  const std::uint32_t ccsidr = r32(0xE000ED80);
  const unsigned sets = ((ccsidr >> 13) & 0x7FFF) + 1, ways = ((ccsidr >> 3) & 0x3FF) + 1;
  EXPECT_EQ(sets, 128u);
  EXPECT_EQ(ways, 4u);
  for (unsigned s = sets; s-- > 0;)
    for (unsigned w = ways; w-- > 0;) w32(0xE000EF60, (s << 5) | (w << 30));
  w32(0xE000ED14, r32(0xE000ED14) | (1U << 16));
  EXPECT_EQ(r.board.diagnostics_summary().size(), 1u) << "a fully invalidated D-cache enables quietly";
}

}  // namespace

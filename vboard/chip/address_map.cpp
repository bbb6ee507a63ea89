#include "address_map.h"

#include <array>
#include <iterator>

#include "rcc.h"
#include "registers/regs.h"

namespace vboard {
namespace {

namespace reg = chip::reg;

// The processor's own blocks: the system control space holds SysTick, the
// NVIC and the SCB; the DWT sits below it.
constexpr std::uint32_t kSystemControlSpace = 0xE000E000, kDwtBase = reg::BASE_DWT;
static_assert(reg::BASE_SysTick - kSystemControlSpace < 0x1000 && reg::BASE_SCB - kSystemControlSpace < 0x1000);

struct UnitRow {
  std::uint32_t base, size;
  Unit unit;
  Bus bus;
  std::uint8_t index;
  std::uint32_t gate_reg, gate_bit;
  const char* name;
};

// The units' bases come from the chip layer's register list (registers/regs.h), which
// a test checks against the chip's description; the size is the unit's
// 1 KiB block (the core's 4 KiB system control space). Ordered by how often the programs touch them: the decode is cached per
// 1 KiB block, but the first lookup of a block walks this list.
constexpr UnitRow kUnits[] = {
    {reg::BASE_GPIOA, 0x400, Unit::Gpio, Bus::Ahb, 0, rcc::AHB4ENR, 1U << 0, "GPIOA"},
    {reg::BASE_GPIOB, 0x400, Unit::Gpio, Bus::Ahb, 1, rcc::AHB4ENR, 1U << 1, "GPIOB"},
    {reg::BASE_GPIOC, 0x400, Unit::Gpio, Bus::Ahb, 2, rcc::AHB4ENR, 1U << 2, "GPIOC"},
    {reg::BASE_GPIOD, 0x400, Unit::Gpio, Bus::Ahb, 3, rcc::AHB4ENR, 1U << 3, "GPIOD"},
    {reg::BASE_GPIOE, 0x400, Unit::Gpio, Bus::Ahb, 4, rcc::AHB4ENR, 1U << 4, "GPIOE"},
    {reg::BASE_SPI2, 0x400, Unit::Spi2, Bus::Apb1, 0, rcc::APB1LENR, 1U << 14, "SPI2"},
    // SysTick sits inside the core's block; the access path tells them apart.
    {kSystemControlSpace, 0x1000, Unit::Core, Bus::Ppb, 0, 0, 0, ""},
    {kDwtBase, 0x1000, Unit::Dwt, Bus::Ppb, 0, 0, 0, ""},
    {reg::BASE_USART1, 0x400, Unit::Usart1, Bus::Apb2, 0, rcc::APB2ENR, 1U << 4, "USART1"},
    {reg::BASE_TIM3, 0x400, Unit::Tim3, Bus::Apb1, 0, rcc::APB1LENR, 1U << 1, "TIM3"},
    {reg::BASE_RCC, 0x400, Unit::Rcc, Bus::Ahb, 0, 0, 0, ""},
    {reg::BASE_PWR, 0x400, Unit::Pwr, Bus::Ahb, 0, 0, 0, ""},
    {reg::BASE_FLASH, 0x400, Unit::Flash, Bus::Ahb, 0, 0, 0, ""},
    {reg::BASE_SYSCFG, 0x400, Unit::Syscfg, Bus::Apb4, 0, rcc::APB4ENR, 1U << 1, "SYSCFG"},
};
static_assert(std::size(kUnits) == 14, "five GPIO ports and nine other units");

}  // namespace

Decoded decode(std::uint32_t addr) {
  for (const UnitRow& r : kUnits) {
    if (addr - r.base < r.size) return {r.unit, r.bus, r.index, r.base, r.gate_reg, r.gate_bit};
  }
  // Other units of the chip: plain storage without behaviour.
  if (addr >= 0x40000000 && addr < 0x60000000) return {Unit::Plain, Bus::Ahb, 0, addr & ~0x3FFU};
  if (addr >= 0xE0000000) return {Unit::Plain, Bus::Ppb, 0, addr & ~0x3FFU};
  return {Unit::None, Bus::Ppb, 0, addr & ~0x3FFU};
}

const char* unit_name(const Decoded& d) {
  for (const UnitRow& r : kUnits) {
    if (r.unit == d.unit && r.index == d.index && r.base == d.base) return r.name;
  }
  return "";
}

}  // namespace vboard

#include "address_map.h"

#include <array>
#include <iterator>

#include "rcc.h"

namespace vboard {
namespace {

struct UnitRow {
  std::uint32_t base, size;
  Unit unit;
  Bus bus;
  std::uint8_t index;
  std::uint32_t gate_reg, gate_bit;
  const char* name;
};

// Ordered by how often the programs touch them: the decode is cached per
// 1 KiB block, but the first lookup of a block walks this list.
constexpr UnitRow kUnits[] = {
    {0x58020000, 0x400, Unit::Gpio, Bus::Ahb, 0, rcc::AHB4ENR, 1U << 0, "GPIOA"},
    {0x58020400, 0x400, Unit::Gpio, Bus::Ahb, 1, rcc::AHB4ENR, 1U << 1, "GPIOB"},
    {0x58020800, 0x400, Unit::Gpio, Bus::Ahb, 2, rcc::AHB4ENR, 1U << 2, "GPIOC"},
    {0x58020C00, 0x400, Unit::Gpio, Bus::Ahb, 3, rcc::AHB4ENR, 1U << 3, "GPIOD"},
    {0x58021000, 0x400, Unit::Gpio, Bus::Ahb, 4, rcc::AHB4ENR, 1U << 4, "GPIOE"},
    {0x40003800, 0x400, Unit::Spi2, Bus::Apb1, 0, rcc::APB1LENR, 1U << 14, "SPI2"},
    // SysTick sits inside the core's block; the access path tells them apart.
    {0xE000E000, 0x1000, Unit::Core, Bus::Ppb, 0, 0, 0, ""},
    {0xE0001000, 0x1000, Unit::Dwt, Bus::Ppb, 0, 0, 0, ""},
    {0x40011000, 0x400, Unit::Usart1, Bus::Apb2, 0, rcc::APB2ENR, 1U << 4, "USART1"},
    {0x40000400, 0x400, Unit::Tim3, Bus::Apb1, 0, rcc::APB1LENR, 1U << 1, "TIM3"},
    {0x58024400, 0x400, Unit::Rcc, Bus::Ahb, 0, 0, 0, ""},
    {0x58024800, 0x400, Unit::Pwr, Bus::Ahb, 0, 0, 0, ""},
    {0x52002000, 0x400, Unit::Flash, Bus::Ahb, 0, 0, 0, ""},
    {0x58000400, 0x400, Unit::Syscfg, Bus::Apb4, 0, rcc::APB4ENR, 1U << 1, "SYSCFG"},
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

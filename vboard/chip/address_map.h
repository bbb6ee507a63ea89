// The chip's address map as the bus of the virtual board decodes it: which
// unit answers at an address, the bus it sits on (for the cost of an
// access) and the RCC enable bit that gates its clock, in one table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vboard {

enum class Unit : std::uint8_t { None, Plain, Rcc, Pwr, Flash, Syscfg, Gpio, Core, Usart1, Tim3, Spi2, Dwt };
enum class Bus : std::uint8_t { Ppb, Ahb, Apb1, Apb2, Apb4, Count };

struct Decoded {
  Unit unit;
  Bus bus;
  std::uint8_t index = 0;  // GPIO port
  std::uint32_t base;
  // The RCC enable register and bit that gate the unit's bus clock (none: gate_bit 0).
  std::uint32_t gate_reg = 0, gate_bit = 0;
};
static_assert(sizeof(Decoded) == 16, "one decoded block fits a quarter of a cache line");

// The unit at an address. Units of the chip without a model decode as
// Plain (storage without behaviour); addresses where the chip has nothing
// as None.
Decoded decode(std::uint32_t addr);

// Name of a gated unit for diagnostics ("GPIOB", "SPI2"), "" for others.
const char* unit_name(const Decoded& d);

// Memory (not registers) of the chip: the flash banks and the SRAMs, which
// a processor reads and writes directly.
struct MemoryRegion {
  std::uint32_t base, size;
  bool writable;
  const char* name;
};
inline constexpr MemoryRegion kMemories[] = {
    {0x00000000, 64 * 1024, true, "ITCM"},
    {0x08000000, 1024 * 1024, false, "flash bank 1"},
    {0x08100000, 1024 * 1024, false, "flash bank 2"},
    {0x20000000, 128 * 1024, true, "DTCM"},
    {0x24000000, 512 * 1024, true, "AXI SRAM"},
    {0x30000000, 288 * 1024, true, "SRAM1-3"},
    {0x38000000, 64 * 1024, true, "SRAM4"},
    {0x38800000, 4 * 1024, true, "backup SRAM"},
};

// The index in kMemories of the memory that holds addr, -1 if none.
constexpr int memory_index(std::uint64_t addr) {
  for (int i = 0; i < static_cast<int>(std::size(kMemories)); ++i)
    if (addr >= kMemories[i].base && addr - kMemories[i].base < kMemories[i].size) return i;
  return -1;
}
inline const MemoryRegion* memory_at(std::uint64_t addr) {
  const int i = memory_index(addr);
  return i < 0 ? nullptr : &kMemories[i];
}

// Does [addr, addr + size) lie in the chip's memories (one, or adjacent
// ones such as the two flash banks)?
constexpr bool in_memories(std::uint64_t addr, std::uint64_t size) {
  while (size) {
    const int i = memory_index(addr);
    if (i < 0) return false;
    const std::uint64_t here = std::min<std::uint64_t>(size, std::uint64_t{kMemories[i].base} + kMemories[i].size - addr);
    addr += here;
    size -= here;
  }
  return true;
}
static_assert(in_memories(0x080FFFF0, 0x20) && !in_memories(0x081FFFF0, 0x20) && !in_memories(0xFFFFFFF0, 0x20));

// Where the core boots: the BOOT_ADD0 option (address bits 31:16, 0x0800
// as the chip leaves the factory, boot pin low), which also sets VTOR at
// reset. The vector table there gives the first SP and PC.
inline constexpr std::uint32_t kBootAddress = 0x08000000;

// The address ranges the bus serves (everything the models answer to).
struct RegisterSpace {
  std::uint32_t base, size;
};
inline constexpr RegisterSpace kRegisterSpaces[] = {
    {0x40000000, 0x20000000},  // peripherals on APB/AHB
    {0xE0000000, 0x00100000},  // the processor's private peripheral bus
};

}  // namespace vboard

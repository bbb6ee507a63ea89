// The one register accessor of the chip layer.
//
// Every register access of the firmware goes through these functions. On the
// board they are volatile loads and stores at the real address; in the host
// build the virtual board implements them (vboard/chip/bus_access.cpp) and
// routes each access, with its size, to a peripheral model. Besides them the
// host build has the busy waits that say what they wait for (below); the
// build
// itself differs in three more places (cmake/program.cmake): the host build
// renames the program's main to firmware_main (the runner owns the process's
// main), force-includes vboard/include/vboard/firmware_stdio.h so that printf
// reaches the USART1 model, and links no start-up code (board/startup.cpp:
// the virtual board powers the program on).
#pragma once

#include <cstdint>

#include "registers/address.h"

namespace chip {

#if defined(CHIP_BOARD)

inline std::uint32_t read32(Addr a) { return *reinterpret_cast<volatile std::uint32_t*>(a); }
inline std::uint16_t read16(Addr a) { return *reinterpret_cast<volatile std::uint16_t*>(a); }
inline std::uint8_t read8(Addr a) { return *reinterpret_cast<volatile std::uint8_t*>(a); }
inline void write32(Addr a, std::uint32_t v) { *reinterpret_cast<volatile std::uint32_t*>(a) = v; }
inline void write16(Addr a, std::uint16_t v) { *reinterpret_cast<volatile std::uint16_t*>(a) = v; }
inline void write8(Addr a, std::uint8_t v) { *reinterpret_cast<volatile std::uint8_t*>(a) = v; }
inline void dsb() { __asm volatile("dsb 0xF" ::: "memory"); }
inline void isb() { __asm volatile("isb 0xF" ::: "memory"); }
// PRIMASK: set, no interrupt of configurable priority is taken.
// mask_interrupts returns the mask as it was, for restore_interrupts: a
// pair nests, and a caller that had masked stays masked.
inline std::uint32_t mask_interrupts() {
  std::uint32_t was;
  __asm volatile("mrs %0, primask\n\tcpsid i" : "=r"(was)::"memory");
  return was;
}
inline void restore_interrupts(std::uint32_t was) { __asm volatile("msr primask, %0" ::"r"(was) : "memory"); }

#else

std::uint32_t read32(Addr a);
std::uint16_t read16(Addr a);
std::uint8_t read8(Addr a);
void write32(Addr a, std::uint32_t v);
void write16(Addr a, std::uint16_t v);
void write8(Addr a, std::uint8_t v);
void dsb();
void isb();
std::uint32_t mask_interrupts();  // the mask as it was, for restore_interrupts
void restore_interrupts(std::uint32_t was);  // takes what pended meanwhile if this opens the mask

// Busy waits as one call each: the board polls as the loop on the chip
// does (systick_wait.h, cycle_counter.h), each poll at its cost, without
// making every poll that can see nothing new.
void systick_wait_counts(std::uint32_t reload, std::uint32_t told, std::uint32_t counts);
std::uint32_t wait_cycles_since(std::uint32_t last, std::uint32_t cycles);  // the reading that ended it
// The sixteen writes of one link byte to `addr`: for each bit, the most
// significant first, `one` or `zero` as the bit is, then `rise`, each once
// the cycle counter is `cycles` past the reading before the previous write
// (the first: past `last`); returns the last reading. Interrupts are masked
// from before the first write to after the last, as mask_interrupts() and
// restore_interrupts() around the writes would mask them, and what pended
// meanwhile is taken then.
std::uint32_t paced_byte_writes(Addr addr, std::uint8_t byte, std::uint32_t one, std::uint32_t zero,
                                std::uint32_t rise, std::uint32_t cycles, std::uint32_t last);

#endif

// Read-modify-write helpers built on the accessor, so that every caller
// takes as long and behaves the same on the board and on the virtual board.
inline void set_bits(Addr a, std::uint32_t mask) { write32(a, read32(a) | mask); }
inline void clear_bits(Addr a, std::uint32_t mask) { write32(a, read32(a) & ~mask); }
inline void modify(Addr a, std::uint32_t clear, std::uint32_t set) {
  write32(a, (read32(a) & ~clear) | set);
}

}  // namespace chip

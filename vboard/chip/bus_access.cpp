// The register accessor of the chip layer (reg.h) for the host build: every
// access goes to the current virtual board with its size.
#include "bus.h"
#include "hal.h"
#include "reg.h"
#include "vboard/virtual_board.h"

namespace chip {

std::uint32_t read32(Addr a) { return vboard::bus_read(static_cast<std::uint32_t>(a), 4); }
// The bus answers in 32 bits whatever the size; the cast keeps the low 16, so a halfword counts
// from bit 0 even at an address that is not a multiple of four.
std::uint16_t read16(Addr a) { return static_cast<std::uint16_t>(vboard::bus_read(static_cast<std::uint32_t>(a), 2)); }
std::uint8_t read8(Addr a) { return static_cast<std::uint8_t>(vboard::bus_read(static_cast<std::uint32_t>(a), 1)); }
void write32(Addr a, std::uint32_t v) { vboard::bus_write(static_cast<std::uint32_t>(a), v, 4); }
// The value travels unshifted in the low bits, and the size argument alone tells the bus how many
// bytes count.
void write16(Addr a, std::uint16_t v) { vboard::bus_write(static_cast<std::uint32_t>(a), v, 2); }
void write8(Addr a, std::uint8_t v) { vboard::bus_write(static_cast<std::uint32_t>(a), v, 1); }
void systick_wait_counts(std::uint32_t reload, std::uint32_t told, std::uint32_t counts) {
  vboard::bus_wait_systick(reload, told, counts);
}
std::uint32_t wait_cycles_since(std::uint32_t last, std::uint32_t cycles) { return vboard::bus_wait_cycles(last, cycles); }
// The int result keeps a received 0xFF (255) apart from -1, the timeout. On false rx is left as it
// was, so callers must test the result before using it.
bool spi_exchange_spin(Addr base, std::uint8_t tx, std::uint8_t& rx, unsigned spin) {
  const int got = vboard::bus_spi_exchange(static_cast<std::uint32_t>(base), tx, spin);
  if (got < 0) return false;
  rx = static_cast<std::uint8_t>(got);
  return true;
}
unsigned spi_write_frame_steps(Addr spi, Addr port, std::uint16_t select, std::uint16_t mode, GPIO_PinState level,
                               const std::uint8_t* tx, unsigned size, unsigned spin) {
  return vboard::bus_spi_write_frame(static_cast<std::uint32_t>(spi), static_cast<std::uint32_t>(port), select, mode,
                                     level != GPIO_PIN_RESET, tx, size, spin);
}
// The flatten attribute asks the compiler to inline the calls in this body where it can see their
// definitions.
[[gnu::flatten]] std::uint32_t paced_byte_writes(Addr addr, std::uint8_t byte, std::uint32_t one, std::uint32_t zero,
                                std::uint32_t rise, std::uint32_t cycles, std::uint32_t last) {
  return vboard::bus_paced_byte(static_cast<std::uint32_t>(addr), byte, one, zero, rise, cycles, last);
}
void dsb() { vboard::Board::current().barrier(); }
void isb() { vboard::Board::current().barrier(); }
// Yields 0 or 1, to be kept and handed to restore_interrupts, which looks at bit 0 alone: 1 masks,
// 0 unmasks.
std::uint32_t mask_interrupts() { return vboard::Board::current().mask_interrupts(true) ? 1 : 0; }
void restore_interrupts(std::uint32_t was) { vboard::Board::current().mask_interrupts(was & 1); }

}  // namespace chip

// The bus of the current board, for the register accessor (bus_access.cpp):
// one call from chip::read32 to the models.
#pragma once

#include <cstdint>

namespace vboard {

std::uint32_t bus_read(std::uint32_t addr, unsigned size);
void bus_write(std::uint32_t addr, std::uint32_t value, unsigned size);
// The chip layer's declared busy waits (chip::systick_wait_counts,
// chip::wait_cycles_since) on the current board.
void bus_wait_systick(std::uint32_t reload, std::uint32_t told, std::uint32_t counts);
std::uint32_t bus_wait_cycles(std::uint32_t last, std::uint32_t cycles);
// A link byte's sixteen paced writes (chip::paced_byte_writes).
std::uint32_t bus_paced_byte(std::uint32_t addr, std::uint8_t byte, std::uint32_t one, std::uint32_t zero,
                             std::uint32_t rise, std::uint32_t cycles, std::uint32_t last);
// The SPI byte exchange's common case (chip::spi_exchange_spin): the byte
// received, or -1 when RXP did not come within `spin` reads of SR.
int bus_spi_exchange(std::uint32_t base, std::uint8_t tx, unsigned spin);
// A write-only frame with a chip select on a port (chip::spi_write_frame):
// how many of its steps (select, mode pin, each byte, release) were made.
unsigned bus_spi_write_frame(std::uint32_t spi, std::uint32_t port, std::uint16_t select, std::uint16_t mode,
                             bool level, const std::uint8_t* tx, unsigned size, unsigned spin);

}  // namespace vboard

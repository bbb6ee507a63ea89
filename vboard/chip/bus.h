// The bus of the current board, for the register accessor (bus_access.cpp):
// one call from chip::read32 to the models.
#pragma once

#include <cstdint>

namespace vboard {

std::uint32_t bus_read(std::uint32_t addr, unsigned size);
void bus_write(std::uint32_t addr, std::uint32_t value, unsigned size);

}  // namespace vboard

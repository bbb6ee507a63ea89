// Which instruction of a block made a data access that faulted. Unicorn
// stops a block on a bad access without saying which of its instructions
// made it; the registers then hold what the instructions before it left,
// so the first load or store of the block whose address, computed from
// them, covers the faulting address is the one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace vboard::cpu {

// `code` holds the block's bytes starting at `block`; `reg(n)` reads core
// register n (13 SP, 15 PC as the instruction sees it is computed here).
std::optional<std::uint32_t> locate_data_fault(std::uint32_t block, std::span<const std::uint8_t> code,
                                               std::uint32_t fault_addr,
                                               const std::function<std::uint32_t(unsigned)>& reg);

}  // namespace vboard::cpu

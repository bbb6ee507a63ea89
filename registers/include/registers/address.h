// The type of a bus address, shared by the register list and by every
// accessor that takes one.
#pragma once

#include <cstdint>

namespace chip {
using Addr = std::uintptr_t;
}  // namespace chip

// One port pin as a constant: the port's base address and the pin's mask.
// A driver names each of its pins once as a PortPin; its pin macros and the
// port-set/reset (BSRR) words of its bit-banged links are worked out from
// these.
#pragma once

#include <cstdint>

#include "hal.h"
#include "reg.h"

namespace chip {

struct PortPin {
  Addr port;           // GPIOx_BASE
  std::uint16_t mask;  // GPIO_PIN_n

  GPIO_TypeDef* gpio() const { return reinterpret_cast<GPIO_TypeDef*>(port); }
  // The pin's half of a BSRR word: the low half sets, the high half resets.
  constexpr std::uint32_t set_word() const { return mask; }
  constexpr std::uint32_t reset_word() const { return std::uint32_t{mask} << 16; }
};

}  // namespace chip

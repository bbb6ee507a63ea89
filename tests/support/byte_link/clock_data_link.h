// The byte-level stand-in for the chip layer's bit-banged link, for the
// fuzz targets: found before firmware/chip on their include path, it hands
// each byte to the chip-layer stand-in (fake_chip.h) as one call, with the
// select and data/command levels the driver has set, instead of sixteen
// paced port writes each. The drivers' own tests run the real link
// (firmware/chip/clock_data_link.h) and read its edges.
#pragma once

#include <cstdint>

#include "cycle_counter.h"  // the drivers work out their phases with it, as with the real link
#include "fake_chip.h"
#include "port_pin.h"

namespace chip {

template <PortPin Clock, PortPin Data>
class ClockDataLink {
  static_assert(Clock.port == Data.port, "clock and data must move in one port write");

 public:
  void send(std::uint8_t byte, std::uint32_t /*phase*/) { fake_chip::board().link_byte(byte); }
};

}  // namespace chip

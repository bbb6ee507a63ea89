// What SPI2 puts on its pins, frame by frame, for whoever draws the wire
// (the VCD writer): the model moves whole frames, so the levels of SCK, MOSI
// and MISO are drawn from these reports rather than from GPIO changes.
#pragma once

#include <cstdint>

#include "vboard/board.h"

namespace vboard {

// SPI2's pins on this board (alternate function 5).
inline constexpr Pin kSpi2Sck{Port::B, 13};
inline constexpr Pin kSpi2Miso{Port::B, 14};
inline constexpr Pin kSpi2Mosi{Port::B, 15};

// One frame as it crossed the wire: `bits` bits of `bit` ticks each from
// `start`, shifted MSB or LSB first, in the clock mode that was programmed.
struct SpiWireFrame {
  Ticks start = 0;
  Ticks bit = 0;
  unsigned bits = 8;
  std::uint32_t mosi = 0;
  std::uint32_t miso = 0;
  bool cpol = false;
  bool cpha = false;
  bool lsb_first = false;
};

class SpiWireObserver {
 public:
  virtual ~SpiWireObserver() = default;
  // The peripheral took the pins (SPE set): SCK rests at `cpol` from `t`.
  virtual void spi_enabled(Ticks t, bool cpol) = 0;
  // A frame began shifting at `start`; until it is reported (or dropped)
  // nothing after `start` is final on the wire.
  virtual void spi_frame_started(Ticks start) = 0;
  virtual void spi_frame(const SpiWireFrame& frame) = 0;
  // The frame on the wire was cut off (SPE cleared): it is never reported.
  virtual void spi_frame_dropped() = 0;
};

}  // namespace vboard

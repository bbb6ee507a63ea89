// A small module on the chip-layer stand-in (tests/support/fake_chip.h):
// the bytes its decoder takes off the pins go to the ST7735S model, for tests
// of what the glass shows, and its frames (one chip-select period, split
// where RS changes) are there for tests of what is on the wire.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fake_chip.h"
#include "st7735s.h"

namespace small_test {

using fake_chip::FakeChip;
using fake_chip::kBlk;
using fake_chip::kCs;
using fake_chip::kDc;
using fake_chip::kDin;
using fake_chip::kRst;
using vboard::Rgb;
using vboard::small::GlassLayout;
using vboard::small::St7735s;
using vboard::small::St7735sGlass;

// The module's pin names for the shared link pins.
inline constexpr std::uint16_t kRs = fake_chip::kDc, kScl = fake_chip::kClk, kSda = fake_chip::kDin;

// "C 2a" for a command frame, "D f8 00" for a data frame of two bytes.
using Frame = std::string;

class Rig {
 public:
  explicit Rig(const GlassLayout& layout);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  std::vector<std::string> diagnostics;
  St7735s controller;
  St7735sGlass glass;

  // Keep the frames (and the rest of the stand-in's records); long runs switch it off.
  void keep_frames(bool keep) { fake_chip::board().record = keep; }
  // Frames so far, and frames since the last call.
  std::vector<Frame> frames() const { return fake_chip::frames_as_text(fake_chip::board().frames); }
  std::vector<Frame> take_frames();
  Rgb at(int x, int y) const { return glass.pixel(x, y); }
};

// RGB565 as the glass shows it (bit replication of the 5/6-bit channels).
Rgb rgb(std::uint16_t c);

}  // namespace small_test

// A small module on the fake port: the shared serial decoder turns the pin
// writes into bytes, which are kept as frames (one chip-select period, split
// where RS changes), for tests of what is on the wire, and fed to the
// ST7735S model, for tests of what the glass shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fake_port.h"
#include "serial_decoder.h"
#include "st7735s.h"

namespace small_test {

using vboard::Rgb;
using vboard::small::GlassLayout;
using vboard::small::St7735s;
using vboard::small::St7735sGlass;

// "C 2a" for a command frame, "D f8 00" for a data frame of two bytes.
using Frame = std::string;

class Rig : private vboard::SerialSink {
 public:
  explicit Rig(const GlassLayout& layout);
  ~Rig() override;
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  bool keep_frames = true;
  std::vector<Frame> frames;
  std::vector<std::string> diagnostics;
  St7735s controller;
  St7735sGlass glass;

  // Frames since the last call.
  std::vector<Frame> take_frames();
  Rgb at(int x, int y) const { return glass.pixel(x, y); }

 private:
  void serial_byte(const vboard::SerialByte& byte) override;
  void serial_select(bool selected, vboard::Ticks t) override;
  void serial_reset(bool level, vboard::Ticks t) override;

  vboard::SerialDecoder decoder_;
  bool frame_open_ = false;
  char frame_kind_ = 0;
};

// RGB565 as the glass shows it (bit replication of the 5/6-bit channels).
Rgb rgb(std::uint16_t c);

}  // namespace small_test

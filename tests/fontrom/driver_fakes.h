// What the font ROM driver did, seen from the pins, the SPI exchanges and the
// pixel writes it made. The fakes behind it stand in for the panel driver,
// the bus and the delays, so that the driver is tested on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fontrom_test {

struct Point {
  std::uint16_t x, y, color;
  friend bool operator==(const Point&, const Point&) = default;
};

// One PB12-high period: the bytes sent and received in it.
struct RomRead {
  std::vector<std::uint8_t> sent;
  std::vector<std::uint8_t> received;
  std::size_t first_pixel = 0;  // index into Wire::pixels of the first pixel drawn after it began
  bool ended = false;           // PB12 went low again
  std::uint32_t address() const;
  std::size_t data_bytes() const { return sent.size() > 4 ? sent.size() - 4 : 0; }
};

// Where a glyph went: the ROM address it was read from and the first pixel drawn for it.
struct Placement {
  std::uint32_t address;
  std::uint16_t x, y;
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct Wire {
  bool pb12 = false;
  std::vector<RomRead> reads;
  std::vector<Point> pixels;
  std::vector<std::uint16_t> clears;
  std::vector<std::uint16_t> delays;
  int exchanges_without_select = 0;  // SPI bytes while PB12 was low
  int pixels_while_selected = 0;     // pixel writes in the middle of a ROM read
  int other_pin_writes = 0;
  // Byte the ROM answers at an address; every bit set unless a test says otherwise.
  std::function<std::uint8_t(std::uint32_t)> rom = [](std::uint32_t) { return std::uint8_t{0xFF}; };

  // Glyph reads (those with data) and the first pixel that followed each.
  std::vector<Placement> placements() const;
};

// The wire of the fakes, reset to a 240 x 320 panel with the driver's colours.
Wire& reset_wire(std::uint16_t width = 240, std::uint16_t height = 320);

}  // namespace fontrom_test

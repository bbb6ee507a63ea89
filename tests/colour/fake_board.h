// A stand-in for the chip layer under the colour driver: records every
// frame the driver puts on SPI2 (a PB12-low period, split where PB1
// changes), the bytes exchanged while PB12 is high, the waits, the pin
// writes and the register accesses, with no virtual board behind it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hal.h"

namespace fake {

struct Event {
  char kind;  // 'C' command frame, 'D' data frame, 'R' bytes with PB12 high, 'W' delay_ms
  std::vector<std::uint8_t> bytes;
  std::uint32_t wait_ms = 0;
  friend bool operator==(const Event&, const Event&) = default;
};

struct PinWrite {
  GPIO_TypeDef* port;
  std::uint16_t pins;
  bool high;
};

struct Board {
  std::vector<Event> events;
  std::vector<PinWrite> pin_writes;
  std::vector<std::pair<std::uintptr_t, std::uint32_t>> reg_writes;
  std::map<std::uintptr_t, std::uint32_t> regs;
  std::vector<GPIO_InitTypeDef> gpio_inits;
  std::vector<std::string> calls;  // HAL operations in call order
  SPI_InitTypeDef spi_init{};
  RCC_PeriphCLKInitTypeDef periph_clk{};
  std::uint16_t port_b = 0;  // output levels
  bool frame_open = false;

  void clear_events() { events.clear(); frame_open = false; }
};

Board& board();
void reset();  // forget everything, pins low, registers zero

// Events of kind C/D only, as "C 2a" / "D 00 ef" strings, for readable comparisons.
std::vector<std::string> frames_as_text(const std::vector<Event>& events);
std::string frame_text(const Event& e);

}  // namespace fake

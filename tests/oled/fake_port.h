// A stand-in for the board under the OLED driver: records every port-B pin
// write and every delay, and decodes the link with the virtual board's own
// pin-level decoder (vboard/devices/serial: data sampled on each rising
// clock edge while select is low, the data/command level taken with the 8th
// bit). No chip models and no controller model stand behind it, so driver
// tests stand on their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace oled_test {

constexpr std::uint16_t kDc = 1u << 1, kCs = 1u << 12, kClk = 1u << 13, kRst = 1u << 14, kDin = 1u << 15;

struct LinkByte {
  std::uint8_t value;
  bool data;  // data/command level at the 8th edge
  friend bool operator==(const LinkByte&, const LinkByte&) = default;
};

struct Event {
  enum Kind { PinWrite, Delay } kind;
  std::uint16_t levels;  // port B after the write
  std::uint32_t delay_ms;
};

class FakePort {
 public:
  static FakePort& get();
  FakePort();
  ~FakePort();
  void restart();  // every pin low, logs empty, no hooks

  // HAL calls land here.
  void write_pin(std::uint16_t mask, bool level);
  void write_port(std::uint32_t bsrr);  // one BSRR word: the low half sets pins, the high half resets them
  void delay(std::uint32_t ms);

  bool record_events = true;  // keep the full timeline (short tests only)
  std::vector<Event> events;
  std::vector<LinkByte> bytes;
  std::uint16_t levels = 0;
  std::uint64_t pin_writes = 0;
  std::uint32_t cycles = 0;       // the cycle counter
  std::uint64_t other_reads = 0;  // reads of any register but the cycle counter (none expected)
  std::uint32_t gpiob_init_pins = 0, gpiob_init_mode = 0, gpiob_init_pull = 0, gpiob_init_speed = 0;
  bool gpiob_clock = false;

  std::function<void(const LinkByte&)> on_byte;
  std::function<void(bool level)> on_reset_pin;
  std::function<void(std::uint32_t ms)> on_delay;

 private:
  class Link;  // the serial decoder and what it hands on
  std::unique_ptr<Link> link_;
  std::uint64_t writes_as_ticks_ = 0;  // the decoder's clock: one tick a pin write
};

// Bytes the link carried, split into values only.
std::vector<std::uint8_t> values(const std::vector<LinkByte>& bytes);

}  // namespace oled_test

// A stand-in for the chip layer under the display drivers, the same for
// every family: the chip layer's operations (pin writes, GPIO and clock
// set-up, SPI2 set-up and exchanges, delays, the interrupt mask) and the
// register accessor (port-B set/reset words among them), with no chip
// models and no controller model behind them, so driver tests stand on
// their own.
//
// What went on the wire is read one way for every link: port B's levels go
// through the virtual board's own pin-level decoder (vboard/devices/serial:
// data sampled on each rising clock edge while PB12 is low, the
// data/command level of PB1 taken with the 8th bit). An SPI2 exchange puts
// its byte on PB13/PB15 as the unit does in mode 3 (the clock idles high,
// the data moves while it is low, most significant bit first), so the
// colour panel's frames reach the same decoder as the bit-banged links'.
// Bytes exchanged while PB12 is high go to the font ROM, not the panel;
// they are kept as they were exchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hal.h"

namespace fake_chip {

// Port-B pins of the display links: every module is wired the same way.
inline constexpr std::uint16_t kBlk = 1u << 0, kDc = 1u << 1, kCs = 1u << 12, kClk = 1u << 13, kRst = 1u << 14,
                               kDin = 1u << 15;

struct LinkByte {
  std::uint8_t value;
  bool data;  // data/command level at the 8th edge
  friend bool operator==(const LinkByte&, const LinkByte&) = default;
};

// One port write (a pin write, or a set/reset word written to BSRR, on any
// port) or one delay_ms, in call order.
struct Event {
  enum Kind { PinWrite, Delay } kind;
  GPIO_TypeDef* port = nullptr;  // PinWrite: where, which pins, whether any was set
  std::uint16_t pins = 0;
  bool high = false;
  std::uint16_t before = 0;  // port B's output levels before and after
  std::uint16_t after = 0;
  std::uint32_t delay_ms = 0;
};

// The link read as frames: one select period split where data/command
// changes ('C' command, 'D' data), the bytes exchanged with PB12 high ('R'),
// and every delay ('W').
struct Frame {
  char kind;
  std::vector<std::uint8_t> bytes;
  std::uint32_t wait_ms = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct GpioInit {
  GPIO_TypeDef* port;
  GPIO_InitTypeDef init;
};

class FakeChip {
 public:
  FakeChip();
  ~FakeChip();
  FakeChip(const FakeChip&) = delete;
  FakeChip& operator=(const FakeChip&) = delete;

  void restart();  // every pin low, registers zero, logs empty, no hooks
  void clear_frames();

  // The chip layer's operations land here.
  void write_pin(GPIO_TypeDef* port, std::uint16_t pins, bool high) {
    write_port(port, high ? pins : static_cast<std::uint32_t>(pins) << 16);
  }
  void write_port(GPIO_TypeDef* port, std::uint32_t bsrr);  // the low half sets pins, the high half resets them
  void delay(std::uint32_t ms);
  std::uint8_t exchange(std::uint8_t tx);
  void hand_to_spi(std::uint16_t pins) { spi_pins_ |= pins; }  // port-B pins set to SPI2's alternate function
  // A bit-banged byte from the byte-level link (byte_link/clock_data_link.h):
  // taken by the panel while it is selected, with the data/command level.
  void link_byte(std::uint8_t value) {
    if (!(levels & kCs)) take_byte(LinkByte{value, (levels & kDc) != 0});
  }

  // Keep bytes and frames, and events while record_events is set too (the
  // hooks run either way); long runs switch them off. With record off and
  // no byte or reset hook, nothing reads the wire and the decoder is left out.
  bool record = true;
  // Bytes without the wire (the fuzz targets): an SPI2 exchange hands its
  // byte on with the data/command level as it is, instead of every edge
  // going through the serial decoder. The drivers' tests read the wire.
  bool byte_level = false;
  std::uint64_t exchanges = 0;  // SPI2 exchanges, panel and font ROM alike
  bool record_events = true;  // the pin-write timeline, for tests of the pins themselves
  std::vector<Event> events;
  std::vector<LinkByte> bytes;  // every byte the decoder took, panel frames and bit-banged links alike
  std::vector<Frame> frames;

  std::uint16_t levels = 0;  // port-B output levels
  std::uint64_t now_ns = 0;  // virtual time: a pin write takes 1 ns, a delay its milliseconds
  std::uint64_t pin_write_count = 0;
  std::uint64_t toggles_pa1 = 0;
  std::vector<GpioInit> gpio_inits;
  bool gpiob_clock = false;
  std::uint32_t apb1l_enabled = 0;
  SPI_InitTypeDef spi_init{};
  RCC_PeriphCLKInitTypeDef periph_clk{};
  std::uint64_t unexpected_exchanges = 0;  // exchanges of other than one byte with the 1000 ms time-out

  // The register accessor: a store, except the cycle counter, which moves
  // on by a whole microsecond at 400 MHz at every read, so that each of
  // the links' waits ends at its first look.
  std::map<std::uintptr_t, std::uint32_t> regs;
  std::vector<std::pair<std::uintptr_t, std::uint32_t>> reg_writes;
  std::uint32_t cycles = 0;
  std::uint64_t other_reads = 0;  // reads of any register but the cycle counter

  std::function<void(const LinkByte&)> on_byte;
  std::function<void(bool level)> on_reset_pin;
  std::function<void(std::uint32_t ms)> on_delay;  // before the delay passes
  std::function<void(const Event&)> on_write;      // every pin write

 private:
  class Link;  // the serial decoder and what it hands on
  void wire_change(std::uint16_t wire);
  void take_byte(const LinkByte& b);
  void frame_byte(char kind, std::uint8_t value);
  void end_frame() { frame_open_ = false; }

  std::unique_ptr<Link> link_;
  std::uint16_t wire_ = 0;       // port B as the decoder sees it
  std::uint16_t spi_pins_ = 0;   // pins SPI2 drives instead of their output levels
  std::uint64_t wire_ticks_ = 0; // the decoder's clock: one tick a change
  bool frame_open_ = false;
};

FakeChip& board();

// Bytes the link carried, values only.
std::vector<std::uint8_t> values(const std::vector<LinkByte>& bytes);

// "C 2a", "D 00 ef", "R 03 00", "W 50"; and the C and D frames alone as text.
std::string frame_text(const Frame& f);
std::vector<std::string> frames_as_text(const std::vector<Frame>& frames);

}  // namespace fake_chip

// Value change dump of chosen GPIO pins: timescale 1 ns, one wire per pin
// named after it (PB13), the levels at the window's start, then every change
// inside the window.
//
// SPI2's pins (SCK PB13, MISO PB14, MOSI PB15) follow the peripheral once it
// is enabled: every exchanged frame is drawn bit by bit at its bit rate, clock
// polarity/phase and bit order. Frames are reported when they end, so changes
// wait in a small queue until nothing earlier can still arrive.
#pragma once

#include <cstdint>
#include <ostream>
#include <queue>
#include <string>
#include <vector>

#include "options.h"
#include "vboard/board.h"
#include "vboard/spi_wire.h"

namespace vboard {

class VcdWriter final : public PortObserver, public SpiWireObserver {
 public:
  // The pins' levels when recording starts are read from `board`.
  VcdWriter(std::ostream& out, std::vector<Pin> pins, TimeWindow window, const BoardIo& board);
  void on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) override;
  void spi_enabled(Ticks t, bool cpol) override;
  void spi_frame_started(Ticks start) override;
  void spi_frame(const SpiWireFrame& frame) override;
  void spi_frame_dropped() override;
  // Ends the dump at the end of the run (or of the window).
  void finish(Ticks end);
  const std::vector<Pin>& pins() const { return pins_; }

 private:
  struct Change {
    Ticks t;
    std::uint64_t order;
    int pin;
    bool level;
    bool operator>(const Change& o) const { return t != o.t ? t > o.t : order > o.order; }
  };
  void push(Ticks t, int pin, bool level);
  void flush();
  void write_change(Ticks t, int pin, bool level);
  void close(Ticks end);
  void header();
  void start(Ticks at);
  void write_time(Ticks t);
  std::string id(std::size_t i) const;
  int index_of(Pin p) const;

  std::ostream& out_;
  std::vector<Pin> pins_;
  std::vector<std::string> ids_;
  TimeWindow window_;
  std::vector<bool> level_;   // as written so far
  std::vector<bool> queued_;  // as the last queued change leaves it
  std::priority_queue<Change, std::vector<Change>, std::greater<>> pending_;
  std::uint64_t order_ = 0;
  Ticks horizon_ = ~Ticks{0};  // changes before this are final
  int sck_ = -1, miso_ = -1, mosi_ = -1;
  bool spi_owns_pins_ = false;
  bool started_ = false;
  bool finished_ = false;
  Ticks last_time_ = 0;
  bool time_written_ = false;
  std::string line_;
};

}  // namespace vboard

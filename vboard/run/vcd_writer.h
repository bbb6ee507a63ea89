// Value change dump of chosen GPIO pins: timescale 1 ns, one wire per pin
// named after it (PB13), the levels at the window's start, then every change
// inside the window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "options.h"
#include "vboard/board.h"

namespace vboard {

class VcdWriter final : public PortObserver {
 public:
  // `initial` gives each pin's level when recording starts.
  VcdWriter(std::ostream& out, std::vector<Pin> pins, TimeWindow window, const BoardIo& board);
  void on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) override;
  // Ends the dump at the end of the run (or of the window).
  void finish(Ticks end);
  const std::vector<Pin>& pins() const { return pins_; }

 private:
  void header();
  void start(Ticks at);
  std::string id(std::size_t i) const;

  std::ostream& out_;
  std::vector<Pin> pins_;
  TimeWindow window_;
  std::vector<bool> level_;
  bool started_ = false;
  bool finished_ = false;
  Ticks last_time_ = 0;
  bool time_written_ = false;
};

}  // namespace vboard

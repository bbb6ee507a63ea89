// Pin-level front end of the bit-banged display links: watches the chip
// select, clock, data, data/command and reset pins of one port and turns
// their edges into bytes, as the controllers' serial interfaces do.
//
//  - Data is sampled on each rising clock edge while chip select is low,
//    most significant bit first; the data/command level is taken with the
//    8th bit and the byte is handed to the sink.
//  - Chip select rising drops a partial byte; so does reset going low.
//  - When one port write changes data (or data/command) and raises the clock
//    together, the level from before the write is sampled and a set-up
//    violation counted: on the glass the result would be undefined.
//  - The shortest clock high and low times, the shortest data set-up
//    before a sampling edge and hold after it, and how long the clock
//    cycles within a byte take (for their median) are recorded, for the
//    run summary.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vboard/board.h"

namespace vboard {

struct SerialPins {
  Pin cs, clk, data, dc;
  std::optional<Pin> reset;
};

struct SerialByte {
  std::uint8_t value;
  bool dc;      // data/command level at the 8th rising edge (1 = data)
  Ticks start;  // first rising clock edge of the byte
  Ticks end;    // 8th rising clock edge
};

class SerialSink {
 public:
  virtual ~SerialSink() = default;
  virtual void serial_byte(const SerialByte& byte) = 0;
  virtual void serial_select(bool /*selected*/, Ticks /*t*/) {}
  virtual void serial_reset(bool /*level*/, Ticks /*t*/) {}  // reset pin edge (low = in reset)
};

struct SerialTiming {
  std::optional<Ticks> min_clock_high, min_clock_low, min_setup;
  std::optional<Ticks> min_hold;  // sampling edge to the next data change while selected
  // Clock cycles (rising edge to rising edge) within a byte, counted by
  // length in ticks: the short ones of fast links in a table indexed by the
  // length, every longer one (a slow link, a pause inside a byte) by its
  // exact length in an ordered map, so that the median is exact at any rate.
  static constexpr std::size_t kTabledCycles = 4096;
  std::vector<std::uint64_t> cycle_counts = std::vector<std::uint64_t>(kTabledCycles);
  std::map<Ticks, std::uint64_t> long_cycle_counts;
  void count_cycle(Ticks length, std::uint64_t n = 1) {
    if (length < kTabledCycles) [[likely]] cycle_counts[length] += n;
    else long_cycle_counts[length] += n;
  }
  std::optional<Ticks> median_cycle() const;
  std::uint64_t bytes = 0;
  std::uint64_t setup_violations = 0;  // data changed with the sampling edge
  std::uint64_t partial_bytes = 0;     // bits dropped by chip select or reset
};

class SerialDecoder final : public PortObserver {
 public:
  // All pins on one port. `board` (optional) receives diagnostics.
  SerialDecoder(SerialPins pins, SerialSink& sink, BoardIo* board = nullptr);
  void on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) override;
  std::uint16_t watched_pins(Port port) const override { return port == pins_.cs.port ? watched_ : 0; }
  // A paced link's byte in one call: a run that is a whole byte as the
  // links send it (each bit a write that drops the clock with the data, then
  // one that raises it, chip select low throughout) is taken as that byte,
  // its times straight from the edge times; anything else edge by edge.
  bool takes_port_runs() const override { return true; }
  void on_port_run(Port port, std::uint16_t before, const std::uint16_t* levels, const Ticks* times,
                   unsigned count) override;
  // The same for a byte at even spacing, its figures worked out for the
  // byte as a whole rather than edge by edge.
  void on_port_byte(Port port, const PortByte& byte) override;
  Port port() const { return pins_.cs.port; }
  const SerialTiming& timing() const { return timing_; }

 private:
  void diag(std::string_view detail);
  [[gnu::noinline]] void reset_or_select(std::uint16_t changed, std::uint16_t after, Ticks t);
  [[gnu::noinline]] void select_raised(Ticks t);
  [[gnu::noinline]] void pin_edge(std::uint16_t before, std::uint16_t after, std::uint16_t changed, Ticks t);
  [[gnu::always_inline]] inline void clock_rose(std::uint16_t before, std::uint16_t after, std::uint16_t changed,
                                                Ticks t);
  [[gnu::noinline]] bool data_with_clock(std::uint16_t before);
  [[gnu::noinline]] void byte_sampled(std::uint16_t before, std::uint16_t after, std::uint16_t changed, Ticks t);
  bool whole_byte(std::uint16_t before, const std::uint16_t* levels, const Ticks* times, unsigned count);
  [[gnu::always_inline]] inline bool steady_byte(const PortByte& byte);

  SerialPins pins_;
  SerialSink& sink_;
  BoardIo* board_;
  std::uint16_t cs_, clk_, data_, dc_, reset_;  // pin masks (reset_ 0: no reset pin)
  std::uint16_t watched_;                       // every pin above
  SerialTiming timing_;
  unsigned bits_ = 0;
  std::uint8_t shift_ = 0;
  Ticks byte_start_ = 0;
  // Times of the last edges, kNoEdge before the first: plain numbers rather
  // than optionals, as every edge of a link reads them.
  static constexpr Ticks kNoEdge = ~Ticks{0};
  Ticks clk_rose_ = kNoEdge, clk_fell_ = kNoEdge;
  Ticks data_changed_ = kNoEdge;
  Ticks sampled_at_ = kNoEdge;  // last sampling edge whose data has not moved since
  // The levels of the last steady byte with both bit values, before it and
  // after each of its writes, and the data level of each bit value: a byte
  // with the same levels is a byte of the same shape.
  struct ByteLevels {
    std::uint16_t before = 0, fall0 = 0, fall1 = 0, rise0 = 0, rise1 = 0;
    bool operator==(const ByteLevels&) const = default;
  };
  ByteLevels taken_levels_{0, 0, 0, 0, 0};  // no byte: clock low before it
  bool taken_data_[2] = {false, false};
};

}  // namespace vboard

#include "serial_decoder.h"

#include <algorithm>

namespace vboard {
namespace {
inline void keep_min(std::optional<Ticks>& slot, Ticks value) {
  if (!slot || value < *slot) [[unlikely]] slot = value;
}
}  // namespace

std::optional<Ticks> SerialTiming::median_cycle() const {
  std::uint64_t total = 0;
  for (const std::uint64_t n : cycle_counts) total += n;
  for (const auto& [len, n] : long_cycle_counts) total += n;
  if (total == 0) return std::nullopt;
  std::uint64_t seen = 0;
  for (std::size_t len = 0; len < cycle_counts.size(); ++len) {
    seen += cycle_counts[len];
    if (2 * seen > total) return static_cast<Ticks>(len);
  }
  for (const auto& [len, n] : long_cycle_counts) {
    seen += n;
    if (2 * seen > total) return len;
  }
  return std::nullopt;  // not reached: the counts add up to the total
}

SerialDecoder::SerialDecoder(SerialPins pins, SerialSink& sink, BoardIo* board)
    : pins_(pins), sink_(sink), board_(board), cs_(pins.cs.mask()), clk_(pins.clk.mask()),
      data_(pins.data.mask()), dc_(pins.dc.mask()), reset_(pins.reset ? pins.reset->mask() : 0),
      watched_(static_cast<std::uint16_t>(cs_ | clk_ | data_ | dc_ | reset_)) {}

void SerialDecoder::diag(std::string_view detail) {
  if (board_) board_->diagnostic("serial", detail);
}

void SerialDecoder::pin_edge(std::uint16_t before, std::uint16_t after, std::uint16_t changed, Ticks t) {
  if (changed & (reset_ | cs_)) [[unlikely]] reset_or_select(changed, after, t);
  const bool selected = !(after & cs_);

  if (changed & clk_) {
    if (after & clk_) {
      if (selected) {
        if (clk_fell_ != kNoEdge) keep_min(timing_.min_clock_low, t - clk_fell_);
        clock_rose(before, after, changed, t);
      }
      clk_rose_ = t;
    } else {
      if (selected && clk_rose_ != kNoEdge) keep_min(timing_.min_clock_high, t - clk_rose_);
      clk_fell_ = t;
    }
  }
  if (changed & data_) {
    data_changed_ = t;
    if (sampled_at_ != kNoEdge && selected) keep_min(timing_.min_hold, t - sampled_at_);
    sampled_at_ = kNoEdge;
  }

  if ((changed & cs_) && (after & cs_)) [[unlikely]] select_raised(t);
}

void SerialDecoder::select_raised(Ticks t) {
  if (bits_ != 0) {
    ++timing_.partial_bytes;
    diag("chip select raised in the middle of a byte (bits dropped)");
  }
  bits_ = 0;
  sampled_at_ = kNoEdge;
  sink_.serial_select(false, t);
}

// Reset edges, and chip select falling (before the clock of the same write).
void SerialDecoder::reset_or_select(std::uint16_t changed, std::uint16_t after, Ticks t) {
  if (changed & reset_) {
    const bool level = after & reset_;
    if (!level && bits_ != 0) {
      ++timing_.partial_bytes;
      bits_ = 0;
    }
    sink_.serial_reset(level, t);
  }
  if ((changed & cs_) && !(after & cs_)) {
    bits_ = 0;
    sink_.serial_select(true, t);
  }
}

// A sampling edge while selected. Every edge of a link written pin by pin
// comes here or to the falling edge beside it: the usual case (data set up
// before the edge, a bit inside the byte) stays inline, the rest is called.
inline void SerialDecoder::clock_rose(std::uint16_t before, std::uint16_t after, std::uint16_t changed, Ticks t) {
  bool bit;
  if (changed & data_) [[unlikely]] {
    bit = data_with_clock(before);
  } else {
    bit = after & data_;
    if (data_changed_ != kNoEdge) keep_min(timing_.min_setup, t - data_changed_);
  }
  if (bits_ == 0) {
    byte_start_ = t;
  } else if (clk_rose_ != kNoEdge) {
    timing_.count_cycle(t - clk_rose_);
  }
  sampled_at_ = t;
  shift_ = static_cast<std::uint8_t>((shift_ << 1) | (bit ? 1 : 0));
  if (++bits_ == 8) [[unlikely]] byte_sampled(before, after, changed, t);
}

// Data and clock moved in one write: no set-up time at all, and the level
// from before the write is the one sampled.
bool SerialDecoder::data_with_clock(std::uint16_t before) {
  ++timing_.setup_violations;
  keep_min(timing_.min_setup, 0);
  diag("data changed in the same write as the sampling clock edge");
  return before & data_;
}

// The 8th sampling edge: the byte, with the data/command level of that edge.
void SerialDecoder::byte_sampled(std::uint16_t before, std::uint16_t after, std::uint16_t changed, Ticks t) {
  bool dc = after & dc_;
  if (changed & dc_) [[unlikely]] {
    ++timing_.setup_violations;
    dc = before & dc_;
    diag("data/command changed in the same write as the 8th clock edge");
  }
  bits_ = 0;
  ++timing_.bytes;
  sink_.serial_byte({shift_, dc, byte_start_, t});
}

// Called for every edge of the port. With the links' bytes taken whole, most
// are chip select and data/command edges around them, which take the short
// way; the links' clock and data edges one by one (an observed port, an
// uneven byte) and reset edges go on to pin_edge().
void SerialDecoder::on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) {
  const std::uint16_t changed = before ^ after;
  if (port != pins_.cs.port || !(changed & watched_)) return;
  if (changed & (clk_ | data_ | reset_)) return pin_edge(before, after, changed, t);
  if (!(changed & cs_)) return;
  if (!(after & cs_)) {
    bits_ = 0;
    return sink_.serial_select(true, t);
  }
  if (bits_ != 0) [[unlikely]] return select_raised(t);
  sampled_at_ = kNoEdge;
  sink_.serial_select(false, t);
}

void SerialDecoder::on_port_run(Port port, std::uint16_t before, const std::uint16_t* levels, const Ticks* times,
                                unsigned count) {
  if (port != pins_.cs.port) return;
  if (whole_byte(before, levels, times, count)) return;
  PortObserver::on_port_run(port, before, levels, times, count);
}

// The byte of a run of sixteen writes, each pair a falling clock edge that
// may move data, then a rising one that moves nothing else, while selected
// and with no byte begun: the same byte, sink call and figures as its
// edges one by one give (the set-up and hold counted from data changes
// only, the clock high from the last rising edge before the run).
bool SerialDecoder::whole_byte(std::uint16_t before, const std::uint16_t* levels, const Ticks* times,
                               unsigned count) {
  if (count != 16 || bits_ != 0 || (before & cs_) || !(before & clk_)) return false;
  const std::uint16_t others = static_cast<std::uint16_t>(watched_ & ~(clk_ | data_));
  std::uint8_t value = 0;
  std::uint16_t prev = before;
  Ticks high = kNoEdge, low = kNoEdge, setup = kNoEdge, hold = kNoEdge;
  Ticks rose = clk_rose_, changed_at = data_changed_, sampled = sampled_at_;
  Ticks cycles[8];
  for (unsigned i = 0; i < 16; i += 2) {
    const std::uint16_t fall = levels[i], rise = levels[i + 1];
    if (((fall ^ prev) & others) || (fall & clk_) || ((rise ^ fall) & watched_) != clk_) return false;
    const Ticks tf = times[i], tr = times[i + 1];
    if (rose != kNoEdge) high = std::min(high, tf - rose);
    if ((fall ^ prev) & data_) {
      changed_at = tf;
      if (sampled != kNoEdge) hold = std::min(hold, tf - sampled);
    }
    low = std::min(low, tr - tf);
    if (changed_at != kNoEdge) setup = std::min(setup, tr - changed_at);
    cycles[i / 2] = tr - rose;  // counted once the run is known to be a byte
    value = static_cast<std::uint8_t>((value << 1) | ((rise & data_) ? 1 : 0));
    rose = sampled = tr;
    prev = rise;
  }
  for (unsigned bit = 1; bit < 8; ++bit) timing_.count_cycle(cycles[bit]);
  if (high != kNoEdge) keep_min(timing_.min_clock_high, high);
  keep_min(timing_.min_clock_low, low);
  if (setup != kNoEdge) keep_min(timing_.min_setup, setup);
  if (hold != kNoEdge) keep_min(timing_.min_hold, hold);
  clk_rose_ = rose;
  clk_fell_ = times[14];
  data_changed_ = changed_at;
  sampled_at_ = sampled;
  shift_ = value;
  byte_start_ = times[1];
  ++timing_.bytes;
  sink_.serial_byte({value, (prev & dc_) != 0, times[1], times[15]});
  return true;
}

// whole_byte for a byte whose writes are `period` apart: write i at
// first + i * period, the falls at the even ones, the rises at the odd ones.
// Within the byte every clock phase, every set-up after a data change and
// every hold before one is one period long, and each clock cycle two; only
// the first fall's high phase and hold, and the set-up of a byte that
// moves no data, reach back to edges before the byte.
inline bool SerialDecoder::steady_byte(const PortByte& byte) {
  const std::uint16_t before = byte.before;
  if (bits_ != 0 || (before & cs_) || !(before & clk_)) return false;
  const ByteLevels levels{before, byte.fall[0], byte.fall[1], byte.rise[0], byte.rise[1]};
  bool data_level[2];
  if (levels == taken_levels_) {
    data_level[0] = taken_data_[0];
    data_level[1] = taken_data_[1];
  } else {
    const std::uint16_t others = static_cast<std::uint16_t>(watched_ & ~(clk_ | data_));
    bool both = true;
    for (unsigned bit = 0; bit < 2; ++bit) {
      if (byte.value == (bit ? 0x00 : 0xFF)) {
        data_level[bit] = false;  // not on the pins: no part of the byte
        both = false;
        continue;
      }
      const std::uint16_t fall = byte.fall[bit], rise = byte.rise[bit];
      if (((fall ^ before) & others) || (fall & clk_) || ((rise ^ fall) & watched_) != clk_) return false;
      data_level[bit] = rise & data_;
    }
    if (both) {
      taken_levels_ = levels;
      taken_data_[0] = data_level[0];
      taken_data_[1] = data_level[1];
    }
  }
  const std::uint8_t value =
      static_cast<std::uint8_t>((data_level[1] ? byte.value : 0) | (data_level[0] ? ~byte.value : 0));
  // The bits whose fall moves the data line, the first (bit 7) against the
  // level before the byte.
  const unsigned level_before = (before & data_) ? 1 : 0;
  const auto moves = static_cast<std::uint8_t>(value ^ ((value >> 1) | (level_before << 7)));
  const Ticks p = byte.period, first = byte.first;
  keep_min(timing_.min_clock_high, clk_rose_ != kNoEdge ? std::min(first - clk_rose_, p) : p);
  keep_min(timing_.min_clock_low, p);
  if (moves != 0) keep_min(timing_.min_setup, p);
  else if (data_changed_ != kNoEdge) keep_min(timing_.min_setup, first + p - data_changed_);
  if ((moves & 0x80) && sampled_at_ != kNoEdge) keep_min(timing_.min_hold, first - sampled_at_);
  if (moves & 0x7F) keep_min(timing_.min_hold, p);
  timing_.count_cycle(2 * p, 7);
  if (moves != 0) data_changed_ = first + 2 * (7 - static_cast<unsigned>(__builtin_ctz(moves))) * p;
  clk_rose_ = sampled_at_ = first + 15 * p;
  clk_fell_ = first + 14 * p;
  shift_ = value;
  byte_start_ = first + p;
  ++timing_.bytes;
  sink_.serial_byte({value, (before & dc_) != 0, first + p, first + 15 * p});
  return true;
}

void SerialDecoder::on_port_byte(Port port, const PortByte& byte) {
  if (port != pins_.cs.port) return;
  if (steady_byte(byte)) return;
  PortObserver::on_port_byte(port, byte);
}

}  // namespace vboard

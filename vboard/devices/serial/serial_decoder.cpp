#include "serial_decoder.h"

namespace vboard {
namespace {
void keep_min(std::optional<Ticks>& slot, Ticks value) {
  if (!slot || value < *slot) slot = value;
}
}  // namespace

SerialDecoder::SerialDecoder(SerialPins pins, SerialSink& sink, BoardIo* board)
    : pins_(pins), sink_(sink), board_(board) {}

void SerialDecoder::diag(std::string_view detail) {
  if (board_) board_->diagnostic("serial", detail);
}

void SerialDecoder::on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) {
  if (port != pins_.cs.port) return;
  const std::uint16_t changed = before ^ after;
  const auto rose = [&](Pin p) { return (changed & p.mask()) && (after & p.mask()); };
  const auto fell = [&](Pin p) { return (changed & p.mask()) && !(after & p.mask()); };

  if (pins_.reset && (changed & pins_.reset->mask())) {
    const bool level = after & pins_.reset->mask();
    if (!level && bits_ != 0) {
      ++timing_.partial_bytes;
      bits_ = 0;
    }
    sink_.serial_reset(level, t);
  }
  if (fell(pins_.cs)) {
    bits_ = 0;
    sink_.serial_select(true, t);
  }
  const bool selected = !(after & pins_.cs.mask());

  // Clock timing while selected.
  if (selected && fell(pins_.clk) && clk_rose_) keep_min(timing_.min_clock_high, t - *clk_rose_);
  if (selected && rose(pins_.clk) && clk_fell_) keep_min(timing_.min_clock_low, t - *clk_fell_);
  if (fell(pins_.clk)) clk_fell_ = t;

  if (selected && rose(pins_.clk)) {
    clk_rose_ = t;
    const bool data_moved = changed & pins_.data.mask();
    const bool dc_moved = changed & pins_.dc.mask();
    bool bit;
    if (data_moved) {
      // Data and clock moved in one write: no set-up time at all.
      ++timing_.setup_violations;
      keep_min(timing_.min_setup, 0);
      bit = before & pins_.data.mask();
      diag("data changed in the same write as the sampling clock edge");
    } else {
      bit = after & pins_.data.mask();
      if (data_changed_) keep_min(timing_.min_setup, t - *data_changed_);
    }
    if (bits_ == 0) byte_start_ = t;
    shift_ = static_cast<std::uint8_t>((shift_ << 1) | (bit ? 1 : 0));
    if (++bits_ == 8) {
      bool dc = after & pins_.dc.mask();
      if (dc_moved) {
        ++timing_.setup_violations;
        dc = before & pins_.dc.mask();
        diag("data/command changed in the same write as the 8th clock edge");
      }
      bits_ = 0;
      ++timing_.bytes;
      sink_.serial_byte({shift_, dc, byte_start_, t});
    }
  } else if (rose(pins_.clk)) {
    clk_rose_ = t;
  }
  if (changed & pins_.data.mask()) data_changed_ = t;

  if (rose(pins_.cs)) {
    if (bits_ != 0) {
      ++timing_.partial_bytes;
      diag("chip select raised in the middle of a byte (bits dropped)");
    }
    bits_ = 0;
    sink_.serial_select(false, t);
  }
}

}  // namespace vboard

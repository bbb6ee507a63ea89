// The stand-in's insides: the port and the wire, the serial decoder it
// reads them with, the frames it records.
#include "fake_chip.h"

#include <cstdio>

#include "serial_decoder.h"

namespace fake_chip {

// Joins the serial decoder to the chip: the chip feeds it pin changes, and it calls back here with
// whole bytes and reset levels. It keeps a reference to its chip, which owns it.
class FakeChip::Link final : public vboard::SerialSink {
 public:
  explicit Link(FakeChip& chip)
      : chip_(chip),
        decoder_(vboard::SerialPins{{vboard::Port::B, 12}, {vboard::Port::B, 13}, {vboard::Port::B, 15},
                                    {vboard::Port::B, 1}, vboard::Pin{vboard::Port::B, 14}},
                 *this) {}
  vboard::SerialDecoder& decoder() { return decoder_; }

 private:
  void serial_byte(const vboard::SerialByte& byte) override { chip_.take_byte(LinkByte{byte.value, byte.dc}); }
  void serial_reset(bool level, vboard::Ticks) override {
    if (chip_.on_reset_pin) chip_.on_reset_pin(level);
  }

  FakeChip& chip_;
  vboard::SerialDecoder decoder_;
};

FakeChip::FakeChip() : link_(std::make_unique<Link>(*this)) {}
// Defined here, where Link is a complete type, because destroying the unique_ptr needs its
// destructor.
FakeChip::~FakeChip() = default;

// One chip for drivers and tests alike, built on the first call. Its state carries over from test
// to test until restart() is called.
FakeChip& board() {
  static FakeChip chip;
  return chip;
}

// Puts back the starting state and turns both recording flags on, so a caller that wants less must
// switch them off afterwards.
void FakeChip::restart() {
  record = true;
  record_events = true;
  events.clear();
  bytes.clear();
  frames.clear();
  levels = 0;
  now_ns = 0;
  pin_write_count = toggles_pa1 = 0;
  gpio_inits.clear();
  gpiob_clock = false;
  apb1l_enabled = 0;
  spi_init = {};
  periph_clk = {};
  unexpected_exchanges = 0;
  regs.clear();
  reg_writes.clear();
  cycles = 0;
  other_reads = 0;
  // The callbacks capture a test's own objects and must not outlive them.
  on_byte = nullptr;
  on_reset_pin = nullptr;
  on_delay = nullptr;
  on_write = nullptr;
  // A new decoder, so that no partly shifted byte carries over.
  link_ = std::make_unique<Link>(*this);
  wire_ = 0;
  spi_pins_ = 0;
  wire_ticks_ = 0;
  frame_open_ = false;
  byte_level = false;
  exchanges = 0;
}

// The byte is recorded before on_byte runs, so the callback finds it in the records. The callback
// runs with recording off too, which keeps a controller model fed during long runs.
void FakeChip::take_byte(const LinkByte& b) {
  if (record) bytes.push_back(b);
  frame_byte(b.data ? 'D' : 'C', b.value);
  if (on_byte) on_byte(b);
}

void FakeChip::clear_frames() {
  frames.clear();
  frame_open_ = false;
}

// Adds to the open frame, or starts a new one after end_frame or when the kind changes. Two data
// bytes under one select give "D 12 34"; with the select raised between them they give "D 12" and
// "D 34".
void FakeChip::frame_byte(char kind, std::uint8_t value) {
  if (!record) return;
  if (!frame_open_ || frames.empty() || frames.back().kind != kind) {
    frames.push_back(Frame{kind, {}, 0});
    frame_open_ = true;
  }
  frames.back().bytes.push_back(value);
}

void FakeChip::wire_change(std::uint16_t wire) {
  if (wire == wire_) return;
  const std::uint16_t before = wire_;
  // Updated before the early return, so the next change starts from the true level even if nobody
  // was listening.
  wire_ = wire;
  if (!record && !on_byte && !on_reset_pin) return;  // nobody reads the wire: long runs stay cheap
  link_->decoder().on_port_change(vboard::Port::B, before, wire, ++wire_ticks_);
}

void FakeChip::write_port(GPIO_TypeDef* port, std::uint32_t bsrr) {
  // The low half sets pins, the high half resets them, and set wins if a pin is in both.
  // 0x20008000 lowers PB13 and raises PB15 in one write.
  const auto set = static_cast<std::uint16_t>(bsrr & 0xFFFF), reset = static_cast<std::uint16_t>(bsrr >> 16);
  // Before and after both start as the present levels, so a write to a port other than GPIOB is
  // recorded as changing nothing.
  Event e{Event::PinWrite, port, static_cast<std::uint16_t>(set | reset), set != 0, levels, levels, 0};
  if (port == GPIOB) {
    levels = static_cast<std::uint16_t>((levels & ~reset) | set);
    ++pin_write_count;
    e.after = levels;
    ++now_ns;
    // A frame ends when the select changes, or data/command inside it.
    if ((e.before ^ e.after) & (kCs | kDc)) end_frame();
    // Pins handed to SPI2 no longer follow their output levels.
    if (!byte_level) wire_change(static_cast<std::uint16_t>((levels & ~spi_pins_) | (wire_ & spi_pins_)));
  }
  if (record && record_events) events.push_back(e);
  if (on_write) on_write(e);
}

void FakeChip::delay(std::uint32_t ms) {
  // Called before the wait is recorded or the clock moves, so the callback sees the state at the
  // start of the wait.
  if (on_delay) on_delay(ms);
  if (record) {
    if (record_events) events.push_back(Event{Event::Delay, nullptr, 0, false, levels, levels, ms});
    frames.push_back(Frame{'W', {}, ms});
  }
  end_frame();
  // The 64-bit factor matters: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
  now_ns += 1'000'000ull * ms;
}

std::uint8_t FakeChip::exchange(std::uint8_t tx) {
  ++exchanges;
  // The short way hands the byte over whole, without wire changes; the select decides whether it
  // is a display byte or an 'R' frame.
  if (byte_level) {
    if (levels & kCs) frame_byte('R', tx);
    else take_byte(LinkByte{tx, (levels & kDc) != 0});
    return 0xA5;
  }
  // Mode 3, most significant bit first: the clock falls, the data moves,
  // the clock rises and the receiver samples.
  for (int bit = 7; bit >= 0; --bit) {
    std::uint16_t w = static_cast<std::uint16_t>(wire_ & ~kClk);
    w = ((tx >> bit) & 1) ? static_cast<std::uint16_t>(w | kDin) : static_cast<std::uint16_t>(w & ~kDin);
    // Clock low and the new data bit go out as one change, the rising clock as a second.
    wire_change(w);
    wire_change(static_cast<std::uint16_t>(w | kClk));
  }
  // With the select low the decoder has already passed the byte to take_byte, so only the other
  // case is recorded here.
  if (levels & kCs) frame_byte('R', tx);  // the font ROM's side of the bus
  return 0xA5;
}

std::vector<std::uint8_t> values(const std::vector<LinkByte>& bytes) {
  std::vector<std::uint8_t> v;
  for (const auto& b : bytes) v.push_back(b.value);
  return v;
}

std::string frame_text(const Frame& f) {
  std::string s(1, f.kind);
  if (f.kind == 'W') return s + " " + std::to_string(f.wait_ms);
  for (auto b : f.bytes) {
    // Room for a space, two hex digits and the terminating zero.
    char buf[4];
    std::snprintf(buf, sizeof buf, " %02x", b);
    s += buf;
  }
  return s;
}

// Leaves out waits ('W') and bytes sent with the select high ('R'), so indexes and counts cover
// display traffic only.
std::vector<std::string> frames_as_text(const std::vector<Frame>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames)
    if (f.kind == 'C' || f.kind == 'D') out.push_back(frame_text(f));
  return out;
}

}  // namespace fake_chip

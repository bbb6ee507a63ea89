// Behaviour notes (display-controller reference, ST7789V and its family):
// - Parameters are stored as they arrive; a new command ends the previous
//   one, and parameters not sent keep their old values. So CASET/RASET with
//   only two bytes move the start and keep the end.
// - Bytes past a command's parameter count are ignored; unknown commands
//   are NOPs.
// - CS going high is a pause, not an end: the model never sees it.
// - RAMWR resets the counters to (XS, YS); each complete pixel steps the
//   column; past XE the column returns to XS and the row steps; past YE the
//   row returns to YS. The counters are 9 bits wide and the end test is
//   "counter == end", so with XS > XE the column runs on to 511, wraps to 0
//   and reaches XE, dropping the writes outside memory on the way.
// - Only complete pixels are stored; a command drops a half pixel.
// - MADCTL MY/MX/MV map the counters to physical memory at write time and
//   do not move what is already stored; its RGB bit applies at display time.
// - SWRESET keeps memory, MADCTL and COLMOD; sleep in, display off, window
//   full again.
#include "st7789v.h"

#include <string>

namespace vboard::colour {

namespace {

constexpr int kStream = -1;

// Parameter counts of the commands the controller knows.
int parameter_count(std::uint8_t cmd, bool& known) {
  known = true;
  switch (cmd) {
    case 0x00: case 0x01: case 0x10: case 0x11: case 0x12: case 0x13:
    case 0x20: case 0x21: case 0x28: case 0x29: case 0x38: case 0x39:
      return 0;
    case 0x2A: case 0x2B: return 4;
    case 0x2C: return kStream;
    case 0x36: case 0x3A: return 1;
    case 0xB0: return 2;
    case 0xB2: return 5;
    case 0xB7: case 0xBB: case 0xC0: case 0xC3: case 0xC4: case 0xC5: case 0xC6: return 1;
    case 0xC2: case 0xD0: return 2;
    case 0xE0: case 0xE1: return 14;
    default: known = false; return 0;
  }
}

constexpr std::uint16_t kCounterMask = 0x1FF;

constexpr std::uint8_t MY = 0x80, MX = 0x40, MV = 0x20, RGB = 0x08;

}  // namespace

St7789v::St7789v(std::uint32_t seed) : memory_(static_cast<std::size_t>(kColumns) * kRows) {
  std::uint32_t s = seed ? seed : 1;
  for (auto& px : memory_) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    px = static_cast<std::uint16_t>(s >> 8);
  }
}

void St7789v::receive(bool is_data, std::uint8_t byte) {
  if (!is_data) {
    start_command(byte);
  } else if (param_count_ == kStream) {
    ram_data(byte);
  } else {
    parameter(byte);
  }
}

void St7789v::reset() {
  command_ = -1;
  param_index_ = 0;
  param_count_ = 0;
  partial_count_ = 0;
  madctl_ = 0x00;
  colmod_ = 0x66;
  software_reset();
}

void St7789v::start_command(std::uint8_t cmd) {
  partial_count_ = 0;  // a command ends RAMWR; half a pixel is dropped
  bool known = false;
  command_ = cmd;
  param_index_ = 0;
  param_count_ = parameter_count(cmd, known);
  if (!known) {
    diag("st7789v unknown command", hex_byte(cmd));
    return;
  }
  switch (cmd) {
    case 0x01: software_reset(); break;
    case 0x10: sleeping_ = true; break;
    case 0x11: sleeping_ = false; break;
    case 0x20: inversion_ = false; break;
    case 0x21: inversion_ = true; break;
    case 0x28: display_on_ = false; break;
    case 0x29: display_on_ = true; break;
    case 0x2C:
      col_ = xs_ & kCounterMask;
      row_ = ys_ & kCounterMask;
      wrapped_ = false;
      if (xs_ > xe_ || ys_ > ye_)
        diag("st7789v window end before start",
             "XS " + std::to_string(xs_) + " XE " + std::to_string(xe_) + " YS " + std::to_string(ys_) + " YE " +
                 std::to_string(ye_));
      break;
    default: break;
  }
}

void St7789v::parameter(std::uint8_t value) {
  if (param_index_ >= param_count_) return;  // surplus bytes are ignored
  const int i = param_index_++;
  const auto set_byte = [&](std::uint16_t& reg, bool high) {
    reg = high ? static_cast<std::uint16_t>((reg & 0x00FF) | value << 8)
               : static_cast<std::uint16_t>((reg & 0xFF00) | value);
  };
  switch (command_) {
    case 0x2A: set_byte(i < 2 ? xs_ : xe_, i % 2 == 0); break;
    case 0x2B: set_byte(i < 2 ? ys_ : ye_, i % 2 == 0); break;
    case 0x36: madctl_ = value; break;
    case 0x3A: colmod_ = value; break;
    case 0xC0: lcmctrl_ = value; break;
    default: other_params_[static_cast<std::size_t>(command_)][static_cast<std::size_t>(i)] = value; break;
  }
}

void St7789v::ram_data(std::uint8_t value) {
  partial_[static_cast<std::size_t>(partial_count_++)] = value;
  switch (colmod_ & 0x07) {
    case 0x05:  // 16 bits: R5 G6 B5, high byte first
      if (partial_count_ == 2) {
        partial_count_ = 0;
        store_pixel(static_cast<std::uint16_t>(partial_[0] << 8 | partial_[1]));
      }
      break;
    case 0x03:  // 12 bits: two pixels in three bytes, R4 G4 B4 each
      if (partial_count_ == 3) {
        partial_count_ = 0;
        const auto p444 = [](unsigned r, unsigned g, unsigned b) {
          return static_cast<std::uint16_t>((r << 1 | r >> 3) << 11 | (g << 2 | g >> 2) << 5 | (b << 1 | b >> 3));
        };
        store_pixel(p444(partial_[0] >> 4, partial_[0] & 15, partial_[1] >> 4));
        store_pixel(p444(partial_[1] & 15, partial_[2] >> 4, partial_[2] & 15));
      }
      break;
    default:  // 18 bits: one byte per colour, the value in bits 7..2
      if (partial_count_ == 3) {
        partial_count_ = 0;
        store_pixel(static_cast<std::uint16_t>((partial_[0] >> 3) << 11 | (partial_[1] >> 2) << 5 | (partial_[2] >> 3)));
      }
      break;
  }
}

std::uint8_t St7789v::effective_madctl() const {
  // LCMCTRL's XMY, XMX, XMV bits flip MADCTL's MY, MX, MV.
  const std::uint8_t delta = lcmctrl_ ^ kLcmctrlReset;
  std::uint8_t m = madctl_;
  if (delta & 0x40) m ^= MY;
  if (delta & 0x08) m ^= MX;
  if (delta & 0x02) m ^= MV;
  return m;
}

bool St7789v::bgr() const { return ((madctl_ & RGB) != 0) != (((lcmctrl_ ^ kLcmctrlReset) & 0x20) != 0); }

bool St7789v::inverted_output() const { return inversion_ != (((lcmctrl_ ^ kLcmctrlReset) & 0x10) != 0); }

void St7789v::store_pixel(std::uint16_t rgb565) {
  if (wrapped_) {
    // More pixels than the window holds: they land from its start again.
    wrapped_ = false;
    diag("st7789v window overrun", "memory write continues at the window start");
  }
  const std::uint8_t m = effective_madctl();
  const int c = col_, r = row_;
  int column, row;
  if (m & MV) {
    column = (m & MX) ? kColumns - 1 - r : r;
    row = (m & MY) ? kRows - 1 - c : c;
  } else {
    column = (m & MX) ? kColumns - 1 - c : c;
    row = (m & MY) ? kRows - 1 - r : r;
  }
  // The counters are never negative, so counters inside the memory as MV
  // sees it always map to a cell.
  if (c < ((m & MV) ? kRows : kColumns) && r < ((m & MV) ? kColumns : kRows)) {
    poke(column, row, rgb565);
    ++written_;
  } else {
    diag("st7789v write outside memory", "column " + std::to_string(c) + " row " + std::to_string(r));
    ++dropped_;
  }
  if (col_ == (xe_ & kCounterMask)) {
    col_ = xs_ & kCounterMask;
    if (row_ == (ye_ & kCounterMask)) {
      row_ = ys_ & kCounterMask;
      wrapped_ = true;
    } else {
      row_ = (row_ + 1) & kCounterMask;
    }
  } else {
    col_ = (col_ + 1) & kCounterMask;
  }
}

void St7789v::software_reset() {
  // Memory, MADCTL and COLMOD stay; the window covers the memory again.
  sleeping_ = true;
  display_on_ = false;
  inversion_ = false;
  lcmctrl_ = kLcmctrlReset;
  xs_ = 0;
  ys_ = 0;
  const bool mv = (madctl_ & MV) != 0;
  xe_ = static_cast<std::uint16_t>((mv ? kRows : kColumns) - 1);
  ye_ = static_cast<std::uint16_t>((mv ? kColumns : kRows) - 1);
}

}  // namespace vboard::colour

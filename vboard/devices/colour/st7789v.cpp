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

#include "display/st7789v.h"

namespace vboard::colour {

namespace {

using namespace display::st7789v;
using namespace display::st7789v::madctl;

// Parameter counts of the commands the controller knows.
int parameter_count(std::uint8_t cmd, bool& known) {
  known = true;
  switch (cmd) {
    case kNop: case kSwReset: case kSlpIn: case kSlpOut: case kPtlOn: case kNorOn:
    case kInvOff: case kInvOn: case kDispOff: case kDispOn: case kIdmOff: case kIdmOn:
      return 0;
    case kCaset: case kRaset: return 4;
    case kRamwr: return St7789v::kStream;
    case kMadctl: case kColmod: return 1;
    case kRamctrl: return 2;
    case kPorctrl: return 5;
    case kGctrl: case kVcoms: case kLcmctrl: case kVrhs: case kVdvs: case kVcmOfset: case kFrctrl2: return 1;
    case kVdvVrhEn: case kPwctrl1: return 2;
    case kPvGamCtrl: case kNvGamCtrl: return 14;
    default: known = false; return 0;
  }
}

constexpr std::uint16_t kCounterMask = 0x1FF;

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

void St7789v::receive_byte(bool is_data, std::uint8_t byte) {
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
    case kSwReset: software_reset(); break;
    case kSlpIn: sleeping_ = true; break;
    case kSlpOut: sleeping_ = false; break;
    case kInvOff: inversion_ = false; break;
    case kInvOn: inversion_ = true; break;
    case kDispOff: display_on_ = false; break;
    case kDispOn: display_on_ = true; break;
    case kRamwr:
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
    case kCaset: set_byte(i < 2 ? xs_ : xe_, i % 2 == 0); break;
    case kRaset: set_byte(i < 2 ? ys_ : ye_, i % 2 == 0); break;
    case kMadctl:
      madctl_ = value;
      scan_ = effective_madctl();
      break;
    case kColmod: colmod_ = value; break;
    case kLcmctrl:
      lcmctrl_ = value;
      scan_ = effective_madctl();
      break;
    default: other_params_[static_cast<std::size_t>(command_)][static_cast<std::size_t>(i)] = value; break;
  }
}

void St7789v::ram_data(std::uint8_t value) {
  partial_[static_cast<std::size_t>(partial_count_++)] = value;
  switch (colmod_ & colmod::kFormatMask) {
    case colmod::k16Bit:  // 16 bits: R5 G6 B5, high byte first
      if (partial_count_ == 2) {
        partial_count_ = 0;
        store_pixel(static_cast<std::uint16_t>(partial_[0] << 8 | partial_[1]));
      }
      break;
    case colmod::k12Bit:  // 12 bits: two pixels in three bytes, R4 G4 B4 each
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
  if (delta & lcmctrl::kXMY) m ^= kMY;
  if (delta & lcmctrl::kXMX) m ^= kMX;
  if (delta & lcmctrl::kXMV) m ^= kMV;
  return m;
}

bool St7789v::bgr() const { return ((madctl_ & kBGR) != 0) != (((lcmctrl_ ^ kLcmctrlReset) & lcmctrl::kXBGR) != 0); }

bool St7789v::inverted_output() const { return inversion_ != (((lcmctrl_ ^ kLcmctrlReset) & lcmctrl::kXINV) != 0); }

void St7789v::store_pixel(std::uint16_t rgb565) {
  if (wrapped_) {
    // More pixels than the window holds: they land from its start again.
    wrapped_ = false;
    diag("st7789v window overrun", "memory write continues at the window start");
  }
  const std::uint8_t m = scan_;
  const int c = col_, r = row_;
  int column, row;
  if (m & kMV) {
    column = (m & kMX) ? kColumns - 1 - r : r;
    row = (m & kMY) ? kRows - 1 - c : c;
  } else {
    column = (m & kMX) ? kColumns - 1 - c : c;
    row = (m & kMY) ? kRows - 1 - r : r;
  }
  // The counters are never negative, so counters inside the memory as MV
  // sees it always map to a cell.
  if (c < ((m & kMV) ? kRows : kColumns) && r < ((m & kMV) ? kColumns : kRows)) {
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
  const bool mv = (madctl_ & kMV) != 0;
  xe_ = static_cast<std::uint16_t>((mv ? kRows : kColumns) - 1);
  ye_ = static_cast<std::uint16_t>((mv ? kColumns : kRows) - 1);
  scan_ = effective_madctl();
}

}  // namespace vboard::colour

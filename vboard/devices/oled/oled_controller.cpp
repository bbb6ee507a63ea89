/*
 * Turns the bytes latched off the serial link into display memory and register state for either
 * controller kind. receive() is the entry: a byte goes to data(), to parameter() while a command
 * still waits for its bytes, or else to command(). command() either changes state at once or arms
 * the wait through expect(). Nothing is drawn here; a reader takes the resulting state through the
 * accessors.
 */
#include "oled_controller.h"

#include <cstdio>
#include <string>

#include "display/mono_oled.h"

namespace vboard::oled {

namespace {

using namespace display::mono_oled;

// Memory content at power-on is whatever the cells came up with: a seeded
// pattern, so that a missing clear shows on the glass but runs repeat.
std::uint32_t next_random(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}


}  // namespace

OledController::OledController(ControllerKind kind, Diagnostic diagnostic, std::uint32_t power_on_seed)
    : kind_(kind), diagnostic_(std::move(diagnostic)) {
  // Shift-and-xor steps can never leave a zero state, so seed 0 is replaced by 1. Seeds 0 and 1
  // therefore fill memory alike.
  std::uint32_t state = power_on_seed ? power_on_seed : 1;
  for (auto& page : ram_)
    for (auto& cell : page) cell = static_cast<std::uint8_t>(next_random(state));
  reset();
}

// Also abandons a half-received command, so the next command byte is read as an opcode.
// dropped_data_ is left alone and keeps counting across resets.
void OledController::reset() {
  pending_left_ = 0;
  display_on_ = false;
  charge_pump_ = false;  // SSD1306: pump disabled at reset
  dc_dc_ = true;         // SH1106 modules light on AF without an ADh command
  entire_on_ = false;
  inverted_ = false;
  segment_remap_ = false;
  com_reversed_ = false;
  start_line_ = 0;
  display_offset_ = 0;
  multiplex_ = 63;
  contrast_ = kind_ == ControllerKind::Ssd1306 ? 0x7F : 0x80;
  com_pins_ = 0x12;
  page_ = 0;
  column_ = 0;
  // 2 is page addressing, the only mode in which ssd1306_command() lets the column and page
  // commands move the pointer.
  addressing_mode_ = 2;
  column_start_ = 0;
  column_end_ = 127;
  page_start_ = 0;
  page_end_ = 7;
}

// Uses the same mapping as data(), so a byte reads back at its own column only if the remap has
// not changed since it was written. With the remap on, column 5 is cell 122.
std::uint8_t OledController::column_byte(int page, int column) const {
  if (kind_ == ControllerKind::Ssd1306) return ram_[page][segment_remap_ ? 127 - column : column];
  return ram_[page][column];
}

void OledController::warn(std::string_view kind, std::string_view detail) const {
  if (diagnostic_) diagnostic_(kind, detail);
}

void OledController::receive(bool is_data, std::uint8_t byte) {
  if (is_data) {
    if (pending_left_ > 0) {
      // The data byte itself is still stored. Parameters that arrived before it have already taken
      // effect, since parameter() applies each one on arrival.
      warn("oled: command cut short", "command " + hex_byte(pending_opcode_) + " lost its parameters to a data byte");
      pending_left_ = 0;
    }
    data(byte);
  } else if (pending_left_ > 0) {
    parameter(byte);
  } else {
    command(byte);
  }
}

void OledController::data(std::uint8_t byte) {
  if (kind_ == ControllerKind::Sh1106) {
    // The column counter stops at the last column; what the chip does with
    // later bytes is not documented: they are dropped here.
    if (column_ >= 132) {
      // The pointer stays put, so further bytes are dropped too until a column command or a reset
      // moves it; a page command alone does not. Column commands can also set addresses 132 to 255
      // directly, and those end here as well.
      ++dropped_data_;
      warn("oled: data past column 131", "page " + std::to_string(page_));
      return;
    }
    ram_[page_][column_] = byte;
    ++column_;
    return;
  }
  // column_ stays within 0..127 on this controller: its commands mask it to seven bits and
  // advance_ssd1306() wraps it at column_end_. Without that, the mirrored index could go negative.
  ram_[page_][segment_remap_ ? 127 - column_ : column_] = byte;
  advance_ssd1306();
}

// The ends are tested with >= because a command can place the pointer beyond the range; the next
// write then returns it to the start instead of running on. With the full ranges in horizontal
// mode, 1024 bytes bring the pointer back to where it began.
void OledController::advance_ssd1306() {
  switch (addressing_mode_) {
    case 2:  // page: back to the column start at the end, same page
      column_ = column_ >= column_end_ ? column_start_ : column_ + 1;
      break;
    case 0:  // horizontal
      if (column_ >= column_end_) {
        column_ = column_start_;
        page_ = page_ >= page_end_ ? page_start_ : page_ + 1;
      } else {
        ++column_;
      }
      break;
    default:  // vertical
      if (page_ >= page_end_) {
        page_ = page_start_;
        column_ = column_ >= column_end_ ? column_start_ : column_ + 1;
      } else {
        ++page_;
      }
      break;
  }
}

// The next count command bytes go to parameter() whatever their value. count must not exceed 6,
// the size of pending_params_.
void OledController::expect(std::uint8_t opcode, int count) {
  pending_opcode_ = opcode;
  pending_left_ = count;
  pending_index_ = 0;
}

void OledController::command(std::uint8_t byte) {
  // The controller's own table is tried only when the shared one declines. An unknown opcode arms
  // no wait, so its parameter is read as a command: on the SH1106, 8D 14 warns about 8D, then
  // takes 14 as the high column nibble 4.
  const bool known = common_command(byte) ||
                     (kind_ == ControllerKind::Ssd1306 ? ssd1306_command(byte) : sh1106_command(byte));
  if (!known) warn("oled: unknown command", hex_byte(byte));
}

// Commands both controllers share, with the same encoding.
bool OledController::common_command(std::uint8_t byte) {
  if (byte >= kStartLine && byte <= (kStartLine | 0x3F)) {
    start_line_ = byte & 0x3F;
    return true;
  }
  switch (byte) {
    case kContrast: expect(byte, 1); return true;
    case kSegmentNormal: case kSegmentRemap: segment_remap_ = byte & 1; return true;
    case kShowMemory: case kEntireOn: entire_on_ = byte & 1; return true;
    case kNormal: case kInverse: inverted_ = byte & 1; return true;
    case kMultiplex: expect(byte, 1); return true;
    case kDisplayOff: case kDisplayOn: display_on_ = byte & 1; return true;
    // Even where parameter() ignores the value, it has to be consumed here, or it would be run as
    // an opcode.
    case kDisplayOffset: case kClockDivide: case kPrecharge: case kComPins: case kVcomDeselect: expect(byte, 1); return true;
    case kNop: return true;
    default: return false;
  }
}

bool OledController::ssd1306_command(std::uint8_t byte) {
  // Outside page mode the three pointer commands below are recognised but change nothing, and so
  // raise no warning.
  const bool page_mode = addressing_mode_ == kPageAddressing;
  if (byte <= (kColumnLow | 0x0F)) {
    // Replaces the low nibble only: column 0x25 followed by command 03 becomes 0x23.
    if (page_mode) column_ = (column_ & 0x70) | byte;
    return true;
  }
  if (byte >= kColumnHigh && byte <= (kColumnHigh | 0x07)) {
    if (page_mode) column_ = ((byte & 0x07) << 4) | (column_ & 0x0F);
    return true;
  }
  if (byte >= kPage && byte <= (kPage | 0x07)) {
    if (page_mode) page_ = byte & 0x07;
    return true;
  }
  switch (byte) {
    case kMemoryMode: expect(byte, 1); return true;
    case kColumnRange: case kPageRange: expect(byte, 2); return true;
    case kScrollRight: case kScrollLeft: expect(byte, 6); return true;
    case kScrollVerticalRight: case kScrollVerticalLeft: expect(byte, 5); return true;
    case kVerticalScrollArea: expect(byte, 2); return true;
    case kScrollOff: case kScrollOn: return true;  // not drawn
    case kChargePump: expect(byte, 1); return true;
    case kComNormal: case kComReversed: com_reversed_ = byte & kComReversedBit; return true;
    default: return false;
  }
}

bool OledController::sh1106_command(std::uint8_t byte) {
  if (byte <= (kColumnLow | 0x0F)) {
    // Keeps a full high nibble, as 132 columns need eight bits. The pair 02, 10 selects column 2,
    // which the remap puts on segment 129, the module's left edge.
    column_ = (column_ & 0xF0) | byte;
    return true;
  }
  if (byte >= kColumnHigh && byte <= (kColumnHigh | 0x0F)) {
    column_ = ((byte & 0x0F) << 4) | (column_ & 0x0F);
    return true;
  }
  if (byte >= kPage && byte <= (kPage | 0x07)) {
    page_ = byte & 0x07;
    return true;
  }
  if (byte >= kComNormal && byte <= (kComNormal | 0x0F)) {  // common output scan direction: bit 3
    com_reversed_ = byte & kComReversedBit;
    return true;
  }
  switch (byte) {
    case kPumpVoltage: case kPumpVoltage | 1: case kPumpVoltage | 2: case kPumpVoltage | 3: return true;  // no visible effect
    case kDcDc: expect(byte, 1); return true;
    case kReadModifyWrite: case kEnd: return true;  // the serial link cannot read
    default: return false;
  }
}

// Each parameter acts as it arrives, with index telling the first from the second. A two-byte
// range cut off halfway has its new start but keeps its old end.
void OledController::parameter(std::uint8_t p) {
  const int index = pending_index_++;
  pending_params_[static_cast<std::size_t>(index)] = p;
  --pending_left_;
  switch (pending_opcode_) {
    case kContrast: contrast_ = p; break;
    case kMultiplex:
      // The register holds the row count less one, so 0x3F drives 64 rows. A rejected value leaves
      // the previous ratio in force.
      if (kind_ == ControllerKind::Ssd1306 && (p & 0x3F) < 15)
        warn("oled: invalid multiplex ratio", hex_byte(p));
      else
        multiplex_ = p & 0x3F;
      break;
    case kDisplayOffset: display_offset_ = p & 0x3F; break;
    case kComPins: com_pins_ = p; break;
    case kChargePump: charge_pump_ = p & 0x04; break;
    case kDcDc: dc_dc_ = p & 0x01; break;
    case kMemoryMode:
      if ((p & 0x03) == 3)
        warn("oled: invalid addressing mode", hex_byte(p));
      else
        addressing_mode_ = p & 0x03;
      break;
    case kColumnRange:
      // The first byte also moves the write pointer: 21 02 7F gives the range 2..127 with the next
      // write at 2.
      if (index == 0) column_start_ = column_ = p & 0x7F;
      else column_end_ = p & 0x7F;
      break;
    case kPageRange:
      if (index == 0) page_start_ = page_ = p & 0x07;
      else page_end_ = p & 0x07;
      break;
    default: break;  // timing, voltages and scrolling: no visible effect in the model
  }
}

}  // namespace vboard::oled

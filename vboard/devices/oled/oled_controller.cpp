#include "oled_controller.h"

#include <cstdio>
#include <string>

namespace vboard::oled {

namespace {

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
  std::uint32_t state = power_on_seed ? power_on_seed : 1;
  for (auto& page : ram_)
    for (auto& cell : page) cell = static_cast<std::uint8_t>(next_random(state));
  reset();
}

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
  addressing_mode_ = 2;
  column_start_ = 0;
  column_end_ = 127;
  page_start_ = 0;
  page_end_ = 7;
}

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
      ++dropped_data_;
      warn("oled: data past column 131", "page " + std::to_string(page_));
      return;
    }
    ram_[page_][column_] = byte;
    ++column_;
    return;
  }
  ram_[page_][segment_remap_ ? 127 - column_ : column_] = byte;
  advance_ssd1306();
}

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

void OledController::expect(std::uint8_t opcode, int count) {
  pending_opcode_ = opcode;
  pending_left_ = count;
  pending_index_ = 0;
}

void OledController::command(std::uint8_t byte) {
  const bool known = common_command(byte) ||
                     (kind_ == ControllerKind::Ssd1306 ? ssd1306_command(byte) : sh1106_command(byte));
  if (!known) warn("oled: unknown command", hex_byte(byte));
}

// Commands both controllers share, with the same encoding.
bool OledController::common_command(std::uint8_t byte) {
  if (byte >= 0x40 && byte <= 0x7F) {
    start_line_ = byte & 0x3F;
    return true;
  }
  switch (byte) {
    case 0x81: expect(byte, 1); return true;  // contrast
    case 0xA0: case 0xA1: segment_remap_ = byte & 1; return true;
    case 0xA4: case 0xA5: entire_on_ = byte & 1; return true;
    case 0xA6: case 0xA7: inverted_ = byte & 1; return true;
    case 0xA8: expect(byte, 1); return true;  // multiplex ratio
    case 0xAE: case 0xAF: display_on_ = byte & 1; return true;
    case 0xD3: case 0xD5: case 0xD9: case 0xDA: case 0xDB: expect(byte, 1); return true;
    case 0xE3: return true;  // NOP
    default: return false;
  }
}

bool OledController::ssd1306_command(std::uint8_t byte) {
  if (byte <= 0x0F) {
    if (addressing_mode_ == 2) column_ = (column_ & 0x70) | byte;
    return true;
  }
  if (byte >= 0x10 && byte <= 0x17) {
    if (addressing_mode_ == 2) column_ = ((byte & 0x07) << 4) | (column_ & 0x0F);
    return true;
  }
  if (byte >= 0xB0 && byte <= 0xB7) {
    if (addressing_mode_ == 2) page_ = byte & 0x07;
    return true;
  }
  switch (byte) {
    case 0x20: expect(byte, 1); return true;  // memory addressing mode
    case 0x21: case 0x22: expect(byte, 2); return true;  // column / page range
    case 0x26: case 0x27: expect(byte, 6); return true;  // horizontal scroll set-up
    case 0x29: case 0x2A: expect(byte, 5); return true;  // vertical and horizontal scroll set-up
    case 0xA3: expect(byte, 2); return true;              // vertical scroll area
    case 0x2E: case 0x2F: return true;                    // scroll off / on: not drawn
    case 0x8D: expect(byte, 1); return true;              // charge pump
    case 0xC0: case 0xC8: com_reversed_ = byte & 0x08; return true;
    default: return false;
  }
}

bool OledController::sh1106_command(std::uint8_t byte) {
  if (byte <= 0x0F) {
    column_ = (column_ & 0xF0) | byte;
    return true;
  }
  if (byte >= 0x10 && byte <= 0x1F) {
    column_ = ((byte & 0x0F) << 4) | (column_ & 0x0F);
    return true;
  }
  if (byte >= 0xB0 && byte <= 0xB7) {
    page_ = byte & 0x07;
    return true;
  }
  if (byte >= 0xC0 && byte <= 0xCF) {  // common output scan direction: bit 3
    com_reversed_ = byte & 0x08;
    return true;
  }
  switch (byte) {
    case 0x30: case 0x31: case 0x32: case 0x33: return true;  // pump voltage: no visible effect
    case 0xAD: expect(byte, 1); return true;                    // DC-DC control
    case 0xE0: case 0xEE: return true;  // read-modify-write: the serial link cannot read
    default: return false;
  }
}

void OledController::parameter(std::uint8_t p) {
  const int index = pending_index_++;
  pending_params_[static_cast<std::size_t>(index)] = p;
  --pending_left_;
  switch (pending_opcode_) {
    case 0x81: contrast_ = p; break;
    case 0xA8:
      if (kind_ == ControllerKind::Ssd1306 && (p & 0x3F) < 15)
        warn("oled: invalid multiplex ratio", hex_byte(p));
      else
        multiplex_ = p & 0x3F;
      break;
    case 0xD3: display_offset_ = p & 0x3F; break;
    case 0xDA: com_pins_ = p; break;
    case 0x8D: charge_pump_ = p & 0x04; break;
    case 0xAD: dc_dc_ = p & 0x01; break;
    case 0x20:
      if ((p & 0x03) == 3)
        warn("oled: invalid addressing mode", hex_byte(p));
      else
        addressing_mode_ = p & 0x03;
      break;
    case 0x21:
      if (index == 0) column_start_ = column_ = p & 0x7F;
      else column_end_ = p & 0x7F;
      break;
    case 0x22:
      if (index == 0) page_start_ = page_ = p & 0x07;
      else page_end_ = p & 0x07;
      break;
    default: break;  // timing, voltages and scrolling: no visible effect in the model
  }
}

}  // namespace vboard::oled

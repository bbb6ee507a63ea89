// Models of the two 128x64 monochrome OLED controllers the mono modules
// carry, fed with what the controller latches off its serial link: one byte
// with the level of its data/command line, and the reset line.
//
//   Ssd1306: 128 segments; memory stored by segment, the segment remap
//            (A0/A1) applied as bytes are written, as its datasheet says
//            ("only affects subsequent data input").
//   Sh1106:  132 columns; memory stored by column, the remap applied when
//            the glass is built (its family's text describes a change of the
//            column-to-segment relation, not of stored data).
//
// Both keep page addressing (B0..B7 page, 00..0F / 10..1F column nibbles)
// and turn every other command of the start-up sequence into state that the
// glass reads. Anything a datasheet leaves undefined is ignored and reported
// through the diagnostics callback, never fatal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "vboard/display_controller.h"

namespace vboard::oled {

enum class ControllerKind { Ssd1306, Sh1106 };

class OledController final : public DisplayController {
 public:
  static constexpr int kPages = 8;
  static constexpr int kRows = 64;
  static constexpr int kMaxColumns = 132;

  explicit OledController(ControllerKind kind, Diagnostic diagnostic = {}, std::uint32_t power_on_seed = 0x5EED);

  // One byte as latched on the 8th clock: is_data true = display data, false = command
  // or a command's parameter (these controllers take parameters with DC low).
  void receive(bool is_data, std::uint8_t byte) override;
  // Hardware reset (RES# low): registers to their reset values; memory is kept.
  void reset() override;

  ControllerKind kind() const { return kind_; }
  int columns() const { return kind_ == ControllerKind::Ssd1306 ? 128 : 132; }

  // Memory as stored: SSD1306 by segment, SH1106 by column address.
  std::uint8_t cell(int page, int index) const { return ram_[page][index]; }
  // The byte the controller holds for column address `column` as the program
  // addressed it (on the SSD1306 this goes through the remap in force now).
  std::uint8_t column_byte(int page, int column) const;

  // What the glass needs.
  bool display_on() const { return display_on_; }
  bool charge_pump_on() const { return charge_pump_; }   // SSD1306 8D
  bool dc_dc_on() const { return dc_dc_; }               // SH1106 AD
  bool entire_display_on() const { return entire_on_; }  // A5
  bool inverted() const { return inverted_; }            // A7
  bool segment_remap() const { return segment_remap_; }  // A1
  bool com_reversed() const { return com_reversed_; }    // C8
  int start_line() const { return start_line_; }
  int display_offset() const { return display_offset_; }
  int multiplex() const { return multiplex_ + 1; }  // rows driven
  std::uint8_t contrast() const { return contrast_; }

  // The write pointer.
  int page() const { return page_; }
  int column() const { return column_; }
  int addressing_mode() const { return addressing_mode_; }  // SSD1306 20h: 0 horizontal, 1 vertical, 2 page

  std::uint64_t dropped_data() const { return dropped_data_; }

 private:
  void command(std::uint8_t byte);
  void parameter(std::uint8_t byte);
  void data(std::uint8_t byte);
  void advance_ssd1306();
  bool ssd1306_command(std::uint8_t byte);
  bool sh1106_command(std::uint8_t byte);
  bool common_command(std::uint8_t byte);
  void expect(std::uint8_t opcode, int count);
  void warn(std::string_view kind, std::string_view detail) const;

  ControllerKind kind_;
  Diagnostic diagnostic_;
  std::array<std::array<std::uint8_t, kMaxColumns>, kPages> ram_{};

  // A command waiting for its parameter bytes (they come with DC = 0 too).
  std::uint8_t pending_opcode_ = 0;
  int pending_left_ = 0;
  int pending_index_ = 0;
  std::array<std::uint8_t, 6> pending_params_{};

  bool display_on_ = false;
  bool charge_pump_ = false;
  bool dc_dc_ = true;
  bool entire_on_ = false;
  bool inverted_ = false;
  bool segment_remap_ = false;
  bool com_reversed_ = false;
  int start_line_ = 0;
  int display_offset_ = 0;
  int multiplex_ = 63;
  std::uint8_t contrast_ = 0x7F;
  std::uint8_t com_pins_ = 0x12;

  int page_ = 0;
  int column_ = 0;
  int addressing_mode_ = 2;
  int column_start_ = 0, column_end_ = 127;  // SSD1306 21h
  int page_start_ = 0, page_end_ = 7;        // SSD1306 22h

  std::uint64_t dropped_data_ = 0;
};

}  // namespace vboard::oled

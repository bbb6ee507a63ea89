// A model of the ST7789V display controller as seen over its 4-line serial
// interface: a command decoder fed one byte at a time (with the level of the
// D/CX line), the registers the command set touches, and the 240x320 frame
// memory. It knows nothing of any driver; every rule is the datasheet's
// (or, where the datasheet is silent, a documented choice).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "display/st7789v.h"
#include "vboard/display_controller.h"

namespace vboard::colour {

class St7789v final : public DisplayController {
 public:
  static constexpr int kColumns = 240;  // physical memory, MADCTL = 00h
  static constexpr int kRows = 320;
  static constexpr std::uint8_t kLcmctrlReset = display::st7789v::lcmctrl::kReset;
  static constexpr int kStream = -1;  // the parameter count of a command that takes a stream (RAMWR)

  // Power-on: registers at their reset values, memory "set randomly" (a
  // seeded pattern, so a missing clear shows but runs stay reproducible).
  explicit St7789v(std::uint32_t seed = 0x7789'0001u);

  void set_diagnostic(Diagnostic d) { diagnostic_ = std::move(d); }

  // One byte from the bus; is_data false = command, true = parameter or pixel data.
  void receive(bool is_data, std::uint8_t byte) override {
    // The bulk of the traffic, a memory write in 16-bit colour, without a
    // call: the high byte kept, the pixel stored with the low one.
    if (is_data && param_count_ == kStream &&
        (colmod_ & display::st7789v::colmod::kFormatMask) == display::st7789v::colmod::k16Bit) {
      if (partial_count_ == 0) {
        partial_[0] = byte;
        partial_count_ = 1;
        return;
      }
      if (partial_count_ == 1) {
        partial_count_ = 0;
        store_pixel(static_cast<std::uint16_t>(partial_[0] << 8 | byte));
        return;
      }
    }
    receive_byte(is_data, byte);
  }
  // RESX low: registers to their reset values (MADCTL 00h, COLMOD 18 bits
  // too, unlike SWRESET), the command decoder idle; memory is kept.
  void reset() override;

  // --- state, for the glass and for tests ---
  std::uint16_t pixel(int column, int row) const { return memory_[static_cast<std::size_t>(row) * kColumns + column]; }
  void poke(int column, int row, std::uint16_t rgb565) { memory_[static_cast<std::size_t>(row) * kColumns + column] = rgb565; }
  bool sleeping() const { return sleeping_; }
  bool display_on() const { return display_on_; }
  bool inversion_on() const { return inversion_; }
  std::uint8_t madctl() const { return madctl_; }
  std::uint8_t colmod() const { return colmod_; }
  std::uint8_t lcmctrl() const { return lcmctrl_; }
  std::uint16_t xs() const { return xs_; }
  std::uint16_t xe() const { return xe_; }
  std::uint16_t ys() const { return ys_; }
  std::uint16_t ye() const { return ye_; }
  // Pixel writes that fell outside the frame memory and were dropped.
  std::uint64_t dropped_writes() const { return dropped_; }
  std::uint64_t pixels_written() const { return written_; }
  // Colour order and inversion as the glass applies them: MADCTL's RGB bit
  // and INVON, each XOR the change of LCMCTRL from its reset value.
  bool bgr() const;
  bool inverted_output() const;

 private:
  void receive_byte(bool is_data, std::uint8_t byte);
  void start_command(std::uint8_t cmd);
  void parameter(std::uint8_t value);
  void ram_data(std::uint8_t value);
  void store_pixel(std::uint16_t rgb565);
  void software_reset();
  std::uint8_t effective_madctl() const;
  void diag(std::string_view kind, std::string_view detail) const {
    if (diagnostic_) diagnostic_(kind, detail);
  }

  std::vector<std::uint16_t> memory_;
  Diagnostic diagnostic_;

  // Decoder: the command being received and how many of its parameter bytes came.
  int command_ = -1;
  int param_index_ = 0;
  int param_count_ = 0;  // -1: a stream (RAMWR)

  // Registers.
  std::uint16_t xs_ = 0, xe_ = kColumns - 1, ys_ = 0, ye_ = kRows - 1;
  std::uint8_t madctl_ = 0x00;
  std::uint8_t colmod_ = 0x66;  // 18 bits per pixel until COLMOD says otherwise
  std::uint8_t lcmctrl_ = kLcmctrlReset;
  std::uint8_t scan_ = 0x00;  // effective_madctl(), kept as MADCTL and LCMCTRL change
  bool sleeping_ = true;
  bool display_on_ = false;
  bool inversion_ = false;
  std::array<std::array<std::uint8_t, 14>, 256> other_params_{};  // panel-function registers, kept as sent

  // Memory write: address counters and the bytes of an incomplete pixel.
  std::uint16_t col_ = 0, row_ = 0;
  std::array<std::uint8_t, 3> partial_{};
  int partial_count_ = 0;
  bool wrapped_ = false;  // the last pixel filled the window's last cell

  std::uint64_t dropped_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace vboard::colour

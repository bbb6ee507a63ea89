// ST7735S panel controller, as the Sitronix datasheets describe it (notes in
// shared/reference/display-controllers.md §1 and §3): a MIPI-DBI command
// decoder fed (data/command, byte) pairs, and 132x162 cells of 18-bit frame
// memory in physical coordinates. Knows nothing of any firmware.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "display/st7735s.h"
#include "vboard/display_controller.h"
#include "vboard/outputs.h"

namespace vboard::small {

class St7735s final : public DisplayController {
 public:
  static constexpr int kColumns = 132;
  static constexpr int kRows = 162;


  struct Cell {
    std::uint8_t r = 0, g = 0, b = 0;  // 6 bits each, as the memory holds them
    friend constexpr bool operator==(Cell, Cell) = default;
  };

  explicit St7735s(Diagnostic sink = {}, std::uint32_t power_on_seed = 0x7735);

  // RESX low: registers to their defaults, the serial interface restarts;
  // the frame memory keeps what it holds.
  void reset() override;
  // One byte from the serial interface; `is_data` is the D/CX level sampled with it.
  void receive(bool is_data, std::uint8_t byte) override;

  // --- what the glass and tests read ---
  const Cell& cell(int column, int row) const { return memory_[static_cast<std::size_t>(row) * kColumns + column]; }
  // The cell as a 16-bit colour (exact for pixels that arrived as 16-bit).
  std::uint16_t rgb565(int column, int row) const;
  bool sleeping() const { return sleeping_; }
  bool display_on() const { return display_on_; }
  bool inverted() const { return inverted_; }
  std::uint8_t madctl() const { return madctl_; }
  std::uint8_t colmod() const { return colmod_; }
  bool bgr_order() const { return (madctl_ & display::st7735s::madctl::kBGR) != 0; }  // MADCTL RGB bit: 1 = BGR filter order
  std::uint64_t dropped_writes() const { return dropped_; }  // pixels addressed outside the memory
  std::uint64_t pixels_written() const { return written_; }
  std::uint64_t commands() const { return commands_; }

 private:
  void command(std::uint8_t op);
  void parameter(std::uint8_t byte);
  void pixel_byte(std::uint8_t byte);
  void store_pixel(Cell c);
  void start_memory_write();
  void diagnose(std::string_view kind, std::string_view detail) const;
  void registers_to_defaults();

  Diagnostic sink_;
  std::vector<Cell> memory_;

  std::uint8_t op_ = 0x00;       // command whose parameters are arriving
  unsigned param_index_ = 0;
  bool command_seen_ = false;  // since power-on or reset: op_ is a command that came
  bool writing_memory_ = false;  // RAMWR stream open
  std::array<std::uint8_t, 3> pending_{};  // bytes of a pixel not yet complete
  unsigned pending_count_ = 0;

  bool sleeping_ = true;
  bool display_on_ = false;
  bool inverted_ = false;
  std::uint8_t madctl_ = 0x00;
  std::uint8_t colmod_ = 0x06;  // 18 bits per pixel after reset
  std::array<std::uint8_t, 4> caset_{};  // XS hi, XS lo, XE hi, XE lo
  std::array<std::uint8_t, 4> raset_{};
  unsigned column_ = 0;  // address counter driven by CASET
  unsigned row_ = 0;     // address counter driven by RASET
  bool wrapped_ = false;  // this stream has passed the window's last address
  bool overrun_reported_ = false;

  std::uint64_t dropped_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t commands_ = 0;
};

// Where the glass of one module sits in the memory and how it is mounted:
// glass pixel (x, y) shows memory cell (column(x), row(y)).
struct GlassLayout {
  int width;
  int height;
  int first_column;      // lowest memory column under the glass
  int first_row;         // lowest memory row under the glass
  bool mirror_columns;   // glass x = 0 shows the highest of those columns
  bool mirror_rows;      // glass y = 0 shows the highest of those rows
  bool bgr_panel;        // colour filter order of the glass
  Rgb blank;             // shown while the controller is asleep or its output off
  int scale;             // readable scale for screens
  int column(int x) const { return mirror_columns ? first_column + width - 1 - x : first_column + x; }
  int row(int y) const { return mirror_rows ? first_row + height - 1 - y : first_row + y; }
};

// The 128x128 module: columns 2..129, rows 31..158, both mirrored, BGR filter.
inline constexpr GlassLayout kGlass128x128{128, 128, 2, 31, true, true, true, {255, 255, 255}, 4};
// The 128x160 module: columns 2..129, rows 1..160, both mirrored, RGB filter.
inline constexpr GlassLayout kGlass128x160{128, 160, 2, 1, true, true, false, {255, 255, 255}, 4};

class St7735sGlass : public Glass {
 public:
  // `backlight` says whether the module's backlight is on.
  St7735sGlass(const St7735s& controller, GlassLayout layout, std::function<bool()> backlight = {})
      : controller_(controller), layout_(layout), backlight_(std::move(backlight)) {}
  int width() const override { return layout_.width; }
  int height() const override { return layout_.height; }
  void render(Image& out) const override;
  int readable_scale() const override { return layout_.scale; }
  // One glass pixel, as render() would draw it.
  Rgb pixel(int x, int y) const;

 private:
  const St7735s& controller_;
  GlassLayout layout_;
  std::function<bool()> backlight_;
};

}  // namespace vboard::small

// What the runner writes, as device models and module wiring feed it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vboard/board.h"

namespace vboard {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

// A plain RGB888 picture (what a glass shows, a storyboard, a diff).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row-major
  Image() = default;
  Image(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The visible face of a display module: renders the controller's memory as
// the glass shows it (offsets, mounting, colour order, power state).
class Glass {
 public:
  virtual ~Glass() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void render(Image& out) const = 0;  // out is resized by the glass
  // Scale at which a person reads this glass comfortably (1 for the 240-pixel
  // panels, 4 for the 128x64 OLEDs); screens are also written at 1:1.
  virtual int readable_scale() const { return 1; }
  // Whether the glass lights pixels in one colour on black (a mono OLED),
  // so that a viewer may show them in another module colour.
  virtual bool monochrome() const { return false; }
};

// One line per frame on the display links, in time order:
//   <t_ns> <link> <kind> <bytes>            (kind C or D)
//   <t_ns> rom R <sent bytes> > <received bytes>
// A frame is one chip-select period, split where the data/command line changes.
class FrameTrace {
 public:
  virtual ~FrameTrace() = default;
  // A trace that drops everything (no --trace): a link with bytes at every
  // few hundred nanoseconds may leave out its calls to it.
  bool drops_everything() const { return drops_everything_; }
  // One byte of the current frame of `link`; a change of `kind` starts a new frame.
  virtual void frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks t) = 0;
  // One exchange of a ROM read: byte sent and byte received.
  virtual void rom_byte(std::uint8_t sent, std::uint8_t received, Ticks t) = 0;
  // Chip select went inactive: the current frame of `link` ends.
  virtual void end_frame(std::string_view link) = 0;

 protected:
  FrameTrace() = default;
  explicit FrameTrace(bool drops_everything) : drops_everything_(drops_everything) {}

 private:
  bool drops_everything_ = false;
};

class Outputs {
 public:
  virtual ~Outputs() = default;
  // Registers the module's glass. Screens are captured whenever the display
  // link has been quiet for 50 ms of virtual time after activity.
  virtual void add_glass(const Glass* glass) = 0;
  // Any traffic on a display link (a byte, a reset edge): restarts the quiet timer.
  virtual void link_activity(Ticks t) = 0;
  virtual FrameTrace& trace() = 0;
  // The pins the module's link uses, for --vcd.
  virtual void set_vcd_pins(std::vector<Pin> pins) = 0;
  // A line the runner adds to its summary at the end of the run (serial
  // timing, dropped writes, ...), computed then.
  virtual void add_summary(std::function<std::string()> line) = 0;
};

// A display module wired to the board: owns its device models.
class Module {
 public:
  virtual ~Module() = default;
};

// Defined once per program (vboard/modules/*.cpp): builds the module the
// program drives and attaches it to the board and the outputs. Programs
// without a display module link modules/none.cpp.
std::unique_ptr<Module> wire_module(BoardIo& board, Outputs& outputs);

}  // namespace vboard

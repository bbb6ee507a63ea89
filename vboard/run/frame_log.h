// The frames of a run kept for comparing (--compare), and an Outputs that
// hands the module's frames to the run's own trace and to such a log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vboard/outputs.h"

namespace vboard {

struct LoggedFrame {
  Ticks t = 0;        // the first byte's
  std::string link;   // lcd, rom, tft, oled
  char kind = 0;      // C, D or R
  std::uint32_t first = 0, count = 0;  // bytes in FrameLog::bytes()
};

// Frames for comparing: the bytes of one link and kind in a row. A select
// pause between whole bytes ends neither a command nor a memory write on
// these controllers, so where a firmware toggles its select line is not
// held against it: a frame ends where the link or the kind changes. A ROM
// read keeps the bytes sent (what came back is the ROM's business).
class FrameLog final : public FrameTrace {
 public:
  void frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks t) override;
  void rom_byte(std::uint8_t sent, std::uint8_t received, Ticks t) override;
  void end_frame(std::string_view link) override;
  const std::vector<LoggedFrame>& frames() const { return frames_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<LoggedFrame> frames_;
  std::vector<std::uint8_t> bytes_;
};

// Another module's view of `outputs`: everything passes through, and the
// frames pass through the overrides of the FrameTrace calls first.
class OutputsFilter : public Outputs, protected FrameTrace {
 public:
  explicit OutputsFilter(Outputs& outputs) : outputs_(outputs) {}
  void add_glass(const Glass* glass) override { outputs_.add_glass(glass); }
  void link_activity(Ticks t) override { outputs_.link_activity(t); }
  FrameTrace& trace() override { return *this; }
  void set_vcd_pins(std::vector<Pin> pins) override { outputs_.set_vcd_pins(std::move(pins)); }
  void add_summary(std::function<std::string()> line) override { outputs_.add_summary(std::move(line)); }

 protected:
  void frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks t) override {
    outputs_.trace().frame_byte(link, kind, sent, t);
  }
  void rom_byte(std::uint8_t sent, std::uint8_t received, Ticks t) override {
    outputs_.trace().rom_byte(sent, received, t);
  }
  void end_frame(std::string_view link) override { outputs_.trace().end_frame(link); }

 private:
  Outputs& outputs_;
};

// Forwards to `outputs`, with every frame also to `log`.
class TeeOutputs final : public OutputsFilter {
 public:
  TeeOutputs(Outputs& outputs, FrameTrace& log) : OutputsFilter(outputs), log_(log) {}

 private:
  void frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks t) override {
    OutputsFilter::frame_byte(link, kind, sent, t);
    log_.frame_byte(link, kind, sent, t);
  }
  void rom_byte(std::uint8_t sent, std::uint8_t received, Ticks t) override {
    OutputsFilter::rom_byte(sent, received, t);
    log_.rom_byte(sent, received, t);
  }
  void end_frame(std::string_view link) override {
    OutputsFilter::end_frame(link);
    log_.end_frame(link);
  }
  FrameTrace& log_;
};

}  // namespace vboard

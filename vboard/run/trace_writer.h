// The frame trace: one line per chip-select period of a display link (split
// where data/command changes), in order of the frames' first bytes:
//   <t_ns> <link> <C|D> <hex bytes>
//   <t_ns> rom R <sent bytes> > <received bytes>
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "options.h"
#include "vboard/outputs.h"

namespace vboard {

class TraceWriter final : public FrameTrace {
 public:
  TraceWriter(std::ostream& out, TimeWindow window) : out_(out), window_(window) {}
  ~TraceWriter() override { flush_all(); }
  void frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks t) override;
  void rom_byte(std::uint8_t sent, std::uint8_t received, Ticks t) override;
  void end_frame(std::string_view link) override;
  void flush_all();
  std::uint64_t lines() const { return lines_; }

 private:
  struct Frame {
    Ticks start = 0;
    char kind = 0;
    std::vector<std::uint8_t> sent, received;
  };
  using OpenFrames = std::map<std::string, Frame, std::less<>>;
  void finish(const std::string& link, Frame& f);
  void emit_ready();
  OpenFrames::iterator open(std::string_view link, char kind, Ticks t);
  void close(OpenFrames::iterator it);

  std::ostream& out_;
  TimeWindow window_;
  OpenFrames open_;
  OpenFrames::node_type spare_;
  // Finished frames wait here while an earlier frame of another link is still open.
  std::multimap<Ticks, std::string> done_;
  std::uint64_t lines_ = 0;
  std::pair<const std::string, Frame>* last_ = nullptr;  // the frame the last byte went to
  std::string line_;  // the line being made, its room kept
};

// A FrameTrace that drops everything (no --trace given).
class NullTrace final : public FrameTrace {
 public:
  NullTrace() : FrameTrace(true) {}
  void frame_byte(std::string_view, char, std::uint8_t, Ticks) override {}
  void rom_byte(std::uint8_t, std::uint8_t, Ticks) override {}
  void end_frame(std::string_view) override {}
};

}  // namespace vboard

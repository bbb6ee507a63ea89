#include "replay.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "frame_log.h"
#include "vboard/display_controller.h"

namespace vboard {
namespace {

// Takes whatever a module wiring attaches and says whether it put a device on SPI2.
class DryWire final : public BoardIo {
 public:
  Ticks now() const override { return 0; }
  bool pin_level(Pin) const override { return true; }
  void drive_input(Pin, bool) override {}
  void observe_port(Port, PortObserver*) override {}
  void attach_spi2(SpiDevice*) override { spi = true; }
  void diagnostic(std::string_view, std::string_view) override {}
  bool spi = false;
};

class DryOutputs final : public Outputs {
 public:
  void add_glass(const Glass*) override {}
  void link_activity(Ticks) override {}
  // The interface hands out a reference, so a real object has to stand behind it even when the
  // trace is thrown away.
  FrameTrace& trace() override { return trace_; }
  void set_vcd_pins(std::vector<Pin>) override {}
  void add_summary(std::function<std::string()>) override {}

 private:
  struct : FrameTrace {
    void frame_byte(std::string_view, char, std::uint8_t, Ticks) override {}
    void rom_byte(std::uint8_t, std::uint8_t, Ticks) override {}
    void end_frame(std::string_view) override {}
  } trace_;
};

// The module's outputs, with the font ROM's answers in the trace as the
// capture shows them on MISO (the ROM model's own answer is what the panel
// firmware would have got from our image: a difference is diagnosed).
class CapturedMiso final : public OutputsFilter {
 public:
  CapturedMiso(Outputs& outputs, BoardIo& board) : OutputsFilter(outputs), board_(board) {}
  // Set late because the module needs these outputs before the player is made. Until then player_
  // is null and rom_byte passes the ROM model's own byte on.
  void set_player(const LinkPlayer* player) { player_ = player; }

 private:
  void rom_byte(std::uint8_t sent, std::uint8_t received, Ticks t) override {
    const std::uint8_t wire = player_ ? player_->last_miso() : received;
    // With a model answer of 0x3C and 0x3D on the wire, the diagnostic names both and the trace
    // gets 0x3D. Equal bytes pass without a word.
    if (wire != received)
      board_.diagnostic("font ROM: the capture's MISO differs from the ROM image",
                        "image " + hex_byte(received) + ", wire " + hex_byte(wire));
    OutputsFilter::rom_byte(sent, wire, t);
  }
  BoardIo& board_;
  const LinkPlayer* player_ = nullptr;
};

// In place of a processor: the capture moves the module's pins as time goes.
class ReplayBackend final : public CpuBackend {
 public:
  ReplayBackend(Board& board, CapturedWire& wire, const ReplayPlan& plan)
      : board_(board), plan_(plan), player_(board, wire, plan.map, plan.kind, plan.check.clock_idles_high) {}
  const LinkPlayer& player() const { return player_; }

  // Drives the whole run from inside stream(), which feeds the player the mapped channels. A
  // capture error returns its text at once, leaving end_ at its defaults and the player without
  // its finish().
  Result run() override {
    board_.power_off_at(~Ticks{0});  // the capture's end ends the run, not a pass count
    try {
      end_ = plan_.reader->stream(watched_channels(plan_.map), player_);
    } catch (const capture::CaptureError& e) {
      return {e.what(), true};
    }
    // The player needs the total sample count to close the run, and that is known only once
    // stream() has returned. Whether the board stopped it is asked after this.
    player_.finish(end_.samples);
    if (player_.stopped_by_board()) return {};  // the runner's own limit; it says which
    return {"end of capture"};
  }
  bool runs_firmware() const override { return false; }

  std::vector<std::string> summary() const override {
    const capture::CaptureReader& r = *plan_.reader;
    std::vector<std::string> lines;
    char line[400];
    // Converted once to double so that the divisions below keep their fractions: at 24,000,000
    // samples a second, 48,000,000 samples print as 24 MHz and 2.000000 s.
    const double rate = static_cast<double>(plan_.check.rate);
    std::snprintf(line, sizeof line, "capture: %s (%s), %llu samples of %u byte(s) at %.6g MHz (%.6f s); %s",
                  r.path().c_str(), r.format().c_str(), static_cast<unsigned long long>(end_.samples), end_.unit_size,
                  rate / 1e6, static_cast<double>(end_.samples) / rate, plan_.map.describe(r.channels()).c_str());
    lines.push_back(line);
    // The period is 1e9 / rate nanoseconds, so 24 MHz gives 41.667 ns.
    std::snprintf(line, sizeof line,
                  "timing resolution: %.3f ns, the capture's sample period: each time on the link line is a whole "
                  "number of samples, within one sample of the wire's",
                  1e9 / rate);
    lines.push_back(line);
    if (plan_.kind == LinkKind::Spi2) {
      std::snprintf(line, sizeof line, "SPI2 bytes from the capture: %llu",
                    static_cast<unsigned long long>(player_.spi_bytes()));
      lines.push_back(line);
    }
    for (const std::string& remark : player_.remarks()) lines.push_back(remark);
    return lines;
  }

 private:
  Board& board_;
  // A reference, not a copy: ReplayPlan owns its reader through a unique_ptr and cannot be copied.
  const ReplayPlan& plan_;
  LinkPlayer player_;
  capture::StreamEnd end_;
};

}  // namespace

std::optional<ReplayPlan> plan_replay(const std::string& path, const std::string& channels, WireModule wire,
                                      std::string& error) {
  ReplayPlan plan;
  try {
    plan.reader = capture::CaptureReader::open(path);
    {
      DryWire dry;
      DryOutputs outputs;
      // Declared after dry and outputs, so the module is destroyed before the objects it was wired
      // to. The inner scope ends all three before the capture is examined.
      const auto module = wire(dry, outputs);
      plan.kind = dry.spi ? LinkKind::Spi2 : LinkKind::BitBanged;
    }
    // Needs plan.kind, which the dry wiring has just found, because the two link kinds are mapped
    // differently. On failure the reason is in error and gets the path put in front.
    auto map = map_channels(plan.reader->channels(), channels, plan.kind, error);
    if (!map) {
      error = path + ": " + error;
      return std::nullopt;
    }
    plan.map = *map;
    plan.check = check_capture(*plan.reader, plan.map, plan.kind);
    // The check reads the map first and finds the select line's polarity; the map then takes that
    // over, so the replay uses what the capture showed.
    plan.map.select_active_high = plan.check.select_active_high;
  } catch (const capture::CaptureError& e) {
    error = e.what();
    return std::nullopt;
  } catch (const std::exception& e) {  // the module could not be built (a missing ROM image)
    error = e.what();
    return std::nullopt;
  }
  return plan;
}

int replay_capture(const ReplayPlan& plan, const RunOptions& options, const std::string& program, WireModule wire,
                   FrameTrace* log) {
  Board board;
  CapturedWire pins(board);
  Session session(board, options, program);
  std::unique_ptr<TeeOutputs> tee;
  Outputs* outputs = &session;
  // tee owns the splitter while outputs only points at it, so tee has to stay in scope until the
  // run is over. Without a log the session is used directly.
  if (log) outputs = (tee = std::make_unique<TeeOutputs>(session, *log)).get();
  CapturedMiso miso(*outputs, pins);
  const std::unique_ptr<Module> module = wire(pins, miso);
  ReplayBackend backend(board, pins, plan);
  // Must come before session.run(), or the trace would show the ROM model's bytes instead of the
  // captured ones.
  miso.set_player(&backend.player());
  return session.run(backend);
}

int run_replay(const RunOptions& options, const std::string& program, WireModule wire) {
  std::string error;
  const auto plan = plan_replay(options.replay_file, options.channels, wire, error);
  if (!plan) {
    std::cerr << program << ": --replay " << error << "\n";
    return kExitUsage;
  }
  return replay_capture(*plan, options, program, wire);
}

}  // namespace vboard

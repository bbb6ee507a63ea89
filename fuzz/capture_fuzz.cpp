// The capture reader's sample scanning and the link replay with arbitrary
// captures: channel names and a --channels text, a sample rate and size,
// and blocks of samples, all from the fuzzer's bytes, go through the
// reader's change finder, the replay's check and its player into a mono
// OLED or a small panel module, as --replay does with what libsigrok reads
// (libsigrok's own file parsers are the tests' business; each costs
// megabytes of buffers a file). A capture refused is fine; a byte decoded
// from fewer clock edges than it takes, or more changes played than the
// samples hold, is a finding.
#include <algorithm>
#include <string>
#include <vector>

#include "capture_link.h"
#include "capture_reader.h"
#include "fuzz_input.h"
#include "oled_module.h"
#include "small_module.h"
#include "vboard/outputs.h"
#include "vboard/virtual_board.h"

namespace {

using namespace vboard;

class CountingOutputs final : public Outputs, public FrameTrace {
 public:
  void add_glass(const Glass*) override {}
  void link_activity(Ticks) override {}
  FrameTrace& trace() override { return *this; }
  void set_vcd_pins(std::vector<Pin>) override {}
  void add_summary(std::function<std::string()>) override {}
  void frame_byte(std::string_view, char, std::uint8_t, Ticks) override { ++bytes; }
  void rom_byte(std::uint8_t, std::uint8_t, Ticks) override { ++bytes; }
  void end_frame(std::string_view) override {}
  std::uint64_t bytes = 0;
};

// Counts what the finder hands on, then passes it to the real sink.
class Counting final : public capture::ChangeSink {
 public:
  explicit Counting(capture::ChangeSink& sink) : sink_(sink) {}
  void rate(std::uint64_t r) override { sink_.rate(r); }
  bool levels(std::uint64_t sample, std::uint64_t levels) override {
    if (changes > 0 && sample <= last) fuzz::finding("the change finder went back in time");
    last = sample;
    ++changes;
    return sink_.levels(sample, levels);
  }
  std::uint64_t changes = 0, last = 0;

 private:
  capture::ChangeSink& sink_;
};

struct Capture {
  std::vector<std::string> names;
  std::uint64_t rate = 0;
  unsigned unit = 1;
  std::vector<std::vector<std::uint8_t>> blocks;
};

// The capture: up to 64 channels named as our pins, as a probe, or not at
// all; 0 Hz to 500 MHz; one to eight bytes a sample; up to four blocks.
Capture make_capture(fuzz::Input& in, std::string& overrides) {
  static const char* const kPins[] = {"PB13", "PB15", "PB12", "PB1", "PB14", "PB0"};
  static const char* const kProbes[] = {"SCK", "SDA", "CS", "DC", "RES", "BL"};
  static const std::uint64_t kRates[] = {0, 1'000'000, 3'000'000, 24'000'000, 100'000'000, 500'000'000};
  Capture c;
  const std::uint8_t config = in.u8(), shape = in.u8();
  c.rate = kRates[(config >> 5) % 6];
  c.unit = 1 + (shape & 7);
  const unsigned count = std::min(64U, 8 * c.unit);
  for (unsigned i = 0; i < count; ++i) {
    // The link's six at places the input chooses, the rest idle names.
    const unsigned slot = (i + (shape >> 3)) % count;
    std::string name = slot < 6 ? ((config & 1) ? kProbes[slot] : kPins[slot]) : "D" + std::to_string(i);
    if ((config & 2) && slot == 3) name = "Q";  // no data/command channel by its name
    c.names.push_back(name);
  }
  for (std::uint8_t n = in.u8() & 15; n > 0; --n) overrides += static_cast<char>(in.u8());
  const std::string rest = [&] {
    std::string r;
    while (!in.empty()) r += static_cast<char>(in.u8());
    return r;
  }();
  // Each input byte gives one sample's levels of the first eight channels;
  // wider samples repeat it (the other channels move with them).
  const std::size_t blocks = 1 + ((config >> 2) & 3);
  const std::size_t per = rest.size() / blocks + 1;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::vector<std::uint8_t> block;
    for (std::size_t i = b * per; i < std::min(rest.size(), (b + 1) * per); ++i)
      for (unsigned k = 0; k < c.unit; ++k) block.push_back(static_cast<std::uint8_t>(rest[i]));
    c.blocks.push_back(std::move(block));
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool small = size > 1 && (data[1] & 0x80);
  std::string overrides;
  const Capture c = make_capture(in, overrides);
  std::uint64_t samples = 0;
  for (const auto& b : c.blocks) samples += b.size() / c.unit;
  const ChangeStream stream = [&c](const std::vector<int>& watch, capture::ChangeSink& sink) {
    capture::ChangeFinder finder(watch, sink);
    for (const auto& b : c.blocks)
      if (!finder.samples(c.rate, b.data(), b.size(), c.unit)) break;
    if (!finder.problem().empty()) throw capture::CaptureError(finder.problem());
    return finder.end();
  };
  try {
    std::string error;
    const auto map = map_channels(c.names, overrides, LinkKind::BitBanged, error);
    if (!map) return 0;
    const CaptureCheck check = check_changes(stream, *map, LinkKind::BitBanged, "fuzz");
    ChannelMap played = *map;
    played.select_active_high = check.select_active_high;
    Board board;
    CapturedWire wire(board);
    CountingOutputs outputs;
    std::unique_ptr<Module> module;
    if (small) module = std::make_unique<small::SmallModule>(wire, outputs, small::kGlass128x128);
    else module = std::make_unique<oled::OledModule>(wire, outputs, oled::kMonoSmall);
    LinkPlayer player(board, wire, played, LinkKind::BitBanged);
    Counting counting(player);
    const capture::StreamEnd end = stream(watched_channels(played), counting);
    player.finish(end.samples);
    if (end.samples != samples) fuzz::finding("the finder lost or invented samples");
    if (counting.changes > samples) fuzz::finding("more changes than samples");
    // Each byte takes eight rising clock edges, each a change; a change with
    // the clock and the select's release is played as two steps.
    if (outputs.bytes * 8 > counting.changes) fuzz::finding("more bytes than the clock edges allow");
    if (player.edges() > 2 * counting.changes) fuzz::finding("more steps played than changes");
  } catch (const capture::CaptureError&) {
  }
  return 0;
}

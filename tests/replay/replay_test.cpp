// --replay and --compare as a user meets them: captures made from our own
// runs (a VCD window converted to a sigrok session with sigrok-cli), the
// captures derived from them, captures another firmware might give, and
// the inputs that are no capture at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "png_file.h"
#include "run_program.h"
#include "wave.h"

#ifndef REPLAY_HEAVY
#define REPLAY_HEAVY 0
#endif

namespace {
namespace fs = std::filesystem;
using replay_test::Wave;
using run_test::Result;

// The test process's scratch directory, removed when the process ends.
const fs::path& scratch() {
  static const struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("vboard-replay-" + std::to_string(::getpid()));
    Scratch() {
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
    ~Scratch() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } scratch;
  return scratch.dir;
}

Result run(const std::string& program, const std::vector<std::string>& args) {
  return run_test::run_in(scratch(), program, args);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// sigrok-cli's conversion of a VCD into a session file, one sample kept in `downsample`.
void to_session(const fs::path& vcd, const fs::path& sr, unsigned downsample) {
  const std::string cmd = std::string(SIGROK_CLI) + " -I vcd:downsample=" + std::to_string(downsample) + " -i " +
                          run_test::quoted(vcd.string()) + " -o " + run_test::quoted(sr.string()) + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A trace's frames without their times, as compare sees them: one per link
// and kind in a row.
std::vector<std::string> trace_bytes(const fs::path& trace) {
  std::vector<std::string> out;
  std::istringstream in(slurp(trace));
  std::string line;
  while (std::getline(in, line)) out.push_back(line.substr(line.find(' ') + 1));
  return out;
}

struct Frames {
  std::vector<std::string> kinds;            // "oled C"
  std::vector<std::vector<std::string>> bytes;
  // Frame and offset of the n-th byte on the link.
  std::pair<std::size_t, std::size_t> locate(std::size_t n) const {
    for (std::size_t f = 0; f < bytes.size(); ++f) {
      if (n < bytes[f].size()) return {f, n};
      n -= bytes[f].size();
    }
    return {bytes.size(), 0};
  }
};

[[maybe_unused]] Frames merged_frames(const fs::path& trace) {
  Frames fr;
  for (const std::string& l : trace_bytes(trace)) {
    std::istringstream ss(l);
    std::string link, kind, b;
    ss >> link >> kind;
    if (fr.kinds.empty() || fr.kinds.back() != link + " " + kind) {
      fr.kinds.push_back(link + " " + kind);
      fr.bytes.emplace_back();
    }
    while (ss >> b) fr.bytes.back().push_back(b);
  }
  return fr;
}

// Every screen of `a` is in `b`, byte for byte.
[[maybe_unused]] void expect_same_screens(const fs::path& a, const fs::path& b) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(a)) {
    if (e.path().string().find('@') != std::string::npos) continue;
    ++n;
    ASSERT_TRUE(fs::exists(b / e.path().filename())) << e.path().filename();
    EXPECT_EQ(slurp(e.path()), slurp(b / e.path().filename())) << e.path().filename();
  }
  EXPECT_GT(n, 0u) << a;
}

// A run of `program` with a VCD of its first `window_ms`, made once per program.
struct RunCapture {
  fs::path dir, vcd, trace, screens;
  // The VCD read as edges, only for the cases that derive captures from it
  // (minipanel's is tens of megabytes).
  const Wave& wave() const {
    if (!wave_) wave_ = replay_test::read_vcd(vcd.string());
    return *wave_;
  }
  mutable std::optional<Wave> wave_;
};
const RunCapture& run_capture(const std::string& program, const std::string& path, int window_ms) {
  static std::map<std::string, RunCapture> made;
  auto it = made.find(program);
  if (it != made.end()) return it->second;
  RunCapture c;
  c.dir = scratch() / (program + "-run");
  c.vcd = c.dir / "run.vcd";
  c.trace = c.dir / "run.trace";
  fs::create_directories(c.dir);
  const Result r = run(path, {"--out", (c.dir / "out").string(), "--trace", c.trace.string(), "--vcd", c.vcd.string(),
                              "--vcd-window", "0:" + std::to_string(window_ms), "--seconds",
                              std::to_string(window_ms / 1000.0 + 0.1)});
  EXPECT_EQ(r.status, 0) << r.output;
  c.screens = c.dir / "out" / "screens";
  return made.emplace(program, std::move(c)).first->second;
}

struct ProgramCase {
  const char* name;
  const char* path;
  int window_ms;
};

// A window of a run, replayed, gives the run's screens and trace; compared
// with a run, it is equal.
void own_run_replays_to_its_screens(const ProgramCase& p) {
  SCOPED_TRACE(p.name);
  const RunCapture& c = run_capture(p.name, p.path, p.window_ms);
  const fs::path sr = c.dir / "run.sr", out = c.dir / "replay";
  to_session(c.vcd, sr, 10);
  const Result r = run(p.path, {"--replay", sr.string(), "--out", out.string(), "--trace", (c.dir / "replay.trace").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("at 100 MHz"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("timing resolution: 10.000 ns"), std::string::npos) << r.output;
  // No firmware ran: the board's LED, passes and register accesses say nothing here.
  EXPECT_EQ(r.output.find("LED changes"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("register accesses"), std::string::npos) << r.output;
  // The run's screens inside the window.
  std::size_t screens = 0;
  for (const auto& e : fs::directory_iterator(out / "screens")) {
    if (e.path().string().find('@') != std::string::npos) continue;
    ++screens;
    EXPECT_EQ(slurp(e.path()), slurp(c.screens / e.path().filename())) << e.path().filename();
  }
  EXPECT_GE(screens, 2u);
  const auto replayed = trace_bytes(c.dir / "replay.trace"), ran = trace_bytes(c.trace);
  ASSERT_GT(replayed.size(), 100u);
  ASSERT_LE(replayed.size(), ran.size());
  EXPECT_TRUE(std::equal(replayed.begin(), replayed.end(), ran.begin()));
  const Result cmp = run(p.path, {"--compare", sr.string(), "--out", (c.dir / "compare").string(), "--seconds", "1"});
  EXPECT_EQ(cmp.status, 0) << cmp.output;
  EXPECT_NE(cmp.output.find("no difference"), std::string::npos) << cmp.output;
}

// A stretch of tallpanel's show with font ROM reads (a VCD window at 1 ns
// to a session at 200 MHz), compared with a run; `change_miso` first
// changes a data byte of the first ROM read on MISO.
void rom_stretch_compares(bool change_miso) {
  const fs::path dir = scratch() / (change_miso ? "tallpanel-miso" : "tallpanel");
  fs::create_directories(dir);
  const Result made = run(PROGRAM_TALLPANEL, {"--out", (dir / "o").string(), "--seconds", "0.65", "--vcd",
                                              (dir / "w.vcd").string(), "--vcd-window", "570:582"});
  ASSERT_EQ(made.status, 0) << made.output;
  Wave w = replay_test::read_vcd((dir / "w.vcd").string());
  // A data byte of the first ROM read (after the command and three address bytes).
  if (change_miso) w = replay_test::flip_bit(w, 6, 0, {"PB13", "PB14", "PB12", true});
  replay_test::write_vcd(w, (dir / "c.vcd").string());
  to_session(dir / "c.vcd", dir / "c.sr", 5);
  const Result r = run(PROGRAM_TALLPANEL, {"--compare", (dir / "c.sr").string(), "--out", (dir / "c").string(),
                                           "--seconds", "0.65"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("the capture starts at frame"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("no difference"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("the capture's MISO differs from the ROM image") != std::string::npos, change_miso)
      << r.output;
}

// (The tests of REPLAY_HEAVY are the optimised build's only: under the
// sanitizers the small panel's and the colour panel's runs are ten times
// as slow, and their links are decoded by the code the others test.)
#if REPLAY_HEAVY
TEST(ReplayHeavy, SmallPanelRunCaptureReplaysToTheRunsScreensAndTrace) {
  own_run_replays_to_its_screens({"minipanel", PROGRAM_MINIPANEL, 700});
}
#else
TEST(Replay, OledRunCaptureReplaysToTheRunsScreensAndTrace) {
  own_run_replays_to_its_screens({"monosmall", PROGRAM_MONOSMALL, 900});
}
// Captures derived from a run of monosmall: each compared with a run gives
// the difference it has, or none where the controller sees the same bytes.
TEST(Replay, DerivedCapturesGiveTheirDifferenceOrTheSameScreens) {
  const RunCapture& c = run_capture("monosmall", PROGRAM_MONOSMALL, 900);
  const Frames frames = merged_frames(c.trace);
  const auto edges = replay_test::sampling_edges(c.wave());
  // A data byte well inside the first picture: its frame and place.
  std::size_t byte = 0;
  for (; byte < 5000; ++byte) {
    const auto [f, at] = frames.locate(byte);
    // (a byte unlike the next, so that dropping it shows where)
    if (byte > 600 && frames.kinds[f] == "oled D" && at > 8 && at + 1 < frames.bytes[f].size() &&
        frames.bytes[f][at] != frames.bytes[f][at + 1])
      break;
  }
  const auto [frame, offset] = frames.locate(byte);
  const std::string sent = frames.bytes[frame][offset];
  const unsigned value = static_cast<unsigned>(std::stoul(sent, nullptr, 16));
  char flipped[3];
  std::snprintf(flipped, sizeof flipped, "%02x", value ^ 1U);
  const std::string at_frame = "frame " + std::to_string(frame) + " of the capture";
  std::size_t captured_frames = 0;  // frames inside the window
  for (std::size_t f = 0, n = 0; f < frames.bytes.size() && n < edges.size() / 8; ++f, ++captured_frames)
    n += frames.bytes[f].size();

  struct Case {
    const char* name;
    Wave wave;
    unsigned downsample;
    int status;
    std::vector<std::string> says;
    bool same_screens;
  };
  const Case cases[] = {
      {"one bit flipped", replay_test::flip_bit(c.wave(), byte, 0), 10, 1,
       {at_frame, "byte " + std::to_string(offset) + " differs: expected " + sent + ", seen " + flipped,
        "frames: " + std::to_string(captured_frames - 1) + " equal, 1 missing, 1 extra"},
       false},
      {"a byte dropped", replay_test::drop_byte(c.wave(), byte), 10, 1,
       {at_frame, "byte " + std::to_string(offset) + " differs: expected " + sent,
        "frames: " + std::to_string(captured_frames - 1) + " equal, 1 missing, 1 extra"},
       false},
      {"chip select held over the bytes", replay_test::select_held(c.wave()), 10, 0, {"no difference"}, true},
      {"chip select active high", replay_test::select_inverted(c.wave()), 10, 0, {"cs=PB12 (active high)", "no difference"}, true},
      {"mode 0 instead of 3", replay_test::clock_idles_low(c.wave()), 10, 0, {"no difference"}, true},
      {"down-sampled to 4 samples per bit", c.wave(), 27, 0, {"37.037 MHz", "no difference"}, true},
      {"cut mid-byte", replay_test::cut_at(c.wave(), edges[8 * 700 + 4] + 20), 10, 0,
       {"the capture ends 5 bits into a byte", "no difference"}, false},
      {"started mid-transfer", replay_test::start_at(c.wave(), edges[8 * 700 + 3] + 20), 10, 0,
       {"the capture starts inside a transfer", "the capture starts at frame", "no difference"}, false},
  };
  // Every case's capture first, then all the comparisons at once (each a
  // run of its own), then what each said.
  const auto dir_of = [&c](std::size_t n) { return c.dir / ("derived-" + std::to_string(n)); };
  std::vector<run_test::Started> compares;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path dir = dir_of(compares.size());
    fs::create_directories(dir);
    replay_test::write_vcd(k.wave, (dir / "c.vcd").string());
    to_session(dir / "c.vcd", dir / "c.sr", k.downsample);
    compares.emplace_back(scratch(), PROGRAM_MONOSMALL,
                          std::vector<std::string>{"--compare", (dir / "c.sr").string(), "--out",
                                                   (dir / "o").string(), "--seconds", "1"});
  }
  std::size_t n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path dir = dir_of(n);
    const Result r = compares[n++].wait();
    EXPECT_EQ(r.status, k.status) << r.output;
    for (const std::string& s : k.says) EXPECT_NE(r.output.find(s), std::string::npos) << s << "\n" << r.output;
    if (k.same_screens) expect_same_screens(dir / "o" / "capture" / "screens", c.screens);
  }
}

// The colour panels' SPI2 at 50 MHz, down-sampled to 200 MHz (4 samples a
// bit): the start of squarepanel's show replays to its screens and trace; a
// ROM answer changed on MISO is told from our ROM image (the panel's bytes
// the same).
TEST(Replay, ColourPanelsOverSpi2) {
  const RunCapture& c = run_capture("squarepanel", PROGRAM_SQUAREPANEL, 360);
  to_session(c.vcd, c.dir / "run.sr", 5);
  const Result r = run(PROGRAM_SQUAREPANEL, {"--replay", (c.dir / "run.sr").string(), "--out", (c.dir / "r").string(),
                                             "--trace", (c.dir / "r.trace").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("miso=PB14"), std::string::npos) << r.output;
  expect_same_screens(c.dir / "r" / "screens", c.screens);
  const auto replayed = trace_bytes(c.dir / "r.trace"), ran = trace_bytes(c.trace);
  ASSERT_GT(replayed.size(), 20u);
  EXPECT_TRUE(std::equal(replayed.begin(), replayed.end(), ran.begin()));
  // The same in mode 0: the clock idles low, every rise is a bit.
  replay_test::write_vcd(replay_test::spi_clock_idles_low(c.wave()), (c.dir / "mode0.vcd").string());
  to_session(c.dir / "mode0.vcd", c.dir / "mode0.sr", 5);
  const Result m0 = run(PROGRAM_SQUAREPANEL, {"--compare", (c.dir / "mode0.sr").string(), "--out",
                                              (c.dir / "m0").string(), "--seconds", "0.4"});
  EXPECT_EQ(m0.status, 0) << m0.output;
  EXPECT_NE(m0.output.find("no difference"), std::string::npos) << m0.output;
  rom_stretch_compares(true);
}
#endif

#if REPLAY_HEAVY
// The same stretch unchanged: found in the run, and equal.
TEST(ReplayHeavy, ColourStretchWithRomReadsIsFoundInARunAndEqual) { rom_stretch_compares(false); }
#else
// What another firmware sends a 128x128 module: its own init sequence with
// a command of another controller, its own orientation and offsets, four
// coloured quadrants; in another tool's VCD style with other channel names
// and no backlight probe.
// (`hurried`: the waits after SWRESET and SLPOUT cut short, for the captures
// that only look at the link.)
Wave other_firmware(std::uint64_t low_ns, std::uint64_t high_ns, int picture, bool hurried = false) {
  Wave w;
  replay_test::LinkWriter link(w, low_ns, high_ns, {"SCL", "SDA", "CS", "A0", "RST"});
  link.reset_pulse(20'000);
  link.wait(hurried ? 1'000'000 : 5'000'000);
  link.command(0x01);
  link.wait(hurried ? 1'000'000 : 150'000'000);
  link.command(0x11);
  link.wait(hurried ? 1'000'000 : 120'000'000);
  link.command(0xB1, {0x01, 0x2C, 0x2D});
  link.command(0xF2, {0x00});  // not this controller's: ignored
  link.command(0x36, {0xC8});  // MY MX, BGR
  link.command(0x3A, {0x05});
  link.command(0x2A, {0x00, 0x02, 0x00, static_cast<std::uint8_t>(0x01 + picture)});
  link.command(0x2B, {0x00, 0x03, 0x00, static_cast<std::uint8_t>(0x02 + picture)});
  link.command(0x2C);
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < picture; ++y)
    for (int x = 0; x < picture; ++x) {
      const bool right = x >= picture / 2, low = y >= picture / 2;
      const std::uint16_t c = !low ? (right ? 0x07E0 : 0xF800) : (right ? 0xFFFF : 0x001F);
      pixels.push_back(static_cast<std::uint8_t>(c >> 8));
      pixels.push_back(static_cast<std::uint8_t>(c));
    }
  link.data(pixels);
  link.command(0x29);
  link.wait(60'000'000);
  w.end = link.now();
  w.sort();
  return w;
}

void expect_quadrants(const fs::path& screen_dir, int picture) {
  fs::path last;
  for (const auto& e : fs::directory_iterator(screen_dir))
    if (e.path().string().find('@') == std::string::npos && e.path() > last) last = e.path();
  ASSERT_FALSE(last.empty());
  const auto image = vboard::read_png(last.string());
  ASSERT_TRUE(image);
  const auto colour = [&](int x, int y) {
    const vboard::Rgb c = image->at(x, y);
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
    return std::string(text);
  };
  const int e = picture - 1;
  EXPECT_EQ(colour(0, 0), "ff0000");
  EXPECT_EQ(colour(e, 0), "00ff00");
  EXPECT_EQ(colour(0, e), "0000ff");
  EXPECT_EQ(colour(e, e), "ffffff");
  EXPECT_EQ(colour(picture / 2 - 1, picture / 2 - 1), "ff0000");
  EXPECT_EQ(colour(picture / 2, picture / 2), "ffffff");
}

TEST(Replay, AnotherFirmwaresPictureOnTheSmallPanel) {
  const fs::path dir = scratch() / "other";
  fs::create_directories(dir);
  replay_test::write_vcd(other_firmware(100, 100, 128), (dir / "other.vcd").string(), 10, "top");
  const Result r = run(PROGRAM_MINIPANEL, {"--replay", (dir / "other.vcd").string(), "--out", (dir / "o").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("(VCD)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("clock=SCL data=SDA cs=CS dc=A0 reset=RST"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("st7735s unknown command"), std::string::npos) << r.output;
  expect_quadrants(dir / "o" / "screens", 128);
  // The analyser's own channel names, told with --channels as the README shows.
  Wave named = other_firmware(100, 100, 8, true);
  named.names = {"D0", "D1", "D2", "D3", "D4"};
  replay_test::write_vcd(named, (dir / "named.vcd").string(), 10, "top");
  const Result told = run(PROGRAM_MINIPANEL, {"--replay", (dir / "named.vcd").string(), "--out", (dir / "n").string(),
                                              "--channels", "clock=D0,data=D1,cs=D2,dc=D3,reset=D4"});
  ASSERT_EQ(told.status, 0) << told.output;
  EXPECT_NE(told.output.find("clock=D0 data=D1 cs=D2 dc=D3 reset=D4"), std::string::npos) << told.output;
  expect_quadrants(dir / "n" / "screens", 8);
}

// The slowest and fastest rates at 3 samples per bit, and wide samples.
TEST(Replay, RatesAndSampleSizes) {
  struct Case {
    const char* name;
    std::uint64_t low_ns, high_ns;
    unsigned timescale_ns, downsample;
    int extra_channels;
    const char* says;
  };
  const Case cases[] = {
      {"1 MHz, 3 samples per bit", 2000, 1000, 1000, 1, 0, "1 byte(s) at 1 MHz"},
      {"500 MHz, 3 samples per bit", 4, 2, 1, 2, 0, "1 byte(s) at 500 MHz"},
      {"3-byte samples", 200, 200, 10, 1, 12, "3 byte(s) at 100 MHz"},
      {"8-byte samples", 200, 200, 10, 1, 59, "8 byte(s) at 100 MHz"},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path dir = scratch() / ("rate-" + std::to_string(n++));
    fs::create_directories(dir);
    Wave w = other_firmware(k.low_ns, k.high_ns, 8, true);
    for (int i = 0; i < k.extra_channels; ++i) w.add_signal("X" + std::to_string(i), i % 2);
    replay_test::write_vcd(w, (dir / "c.vcd").string(), k.timescale_ns, "top");
    to_session(dir / "c.vcd", dir / "c.sr", k.downsample);
    const Result r = run(PROGRAM_MINIPANEL, {"--replay", (dir / "c.sr").string(), "--out", (dir / "o").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(k.says), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0 partial bytes"), std::string::npos) << r.output;
    expect_quadrants(dir / "o" / "screens", 8);
  }
}

// Inputs that cannot be replayed: one line, exit 2, nothing written.
TEST(Replay, BadInputTable) {
  const fs::path dir = scratch() / "bad";
  fs::create_directories(dir);
  const RunCapture& c = run_capture("monosmall", PROGRAM_MONOSMALL, 900);
  const fs::path good_sr = c.dir / "run.sr";
  if (!fs::exists(good_sr)) to_session(c.vcd, good_sr, 10);
  const std::string sr = slurp(good_sr);
  std::ofstream(dir / "text.txt") << "just some words\nnot a capture\n";
  std::ofstream(dir / "empty.vcd");
  std::ofstream(dir / "truncated.sr", std::ios::binary) << sr.substr(0, sr.size() / 2);
  std::ofstream(dir / "header.vcd") << "$timescale 1 ns $end\n$scope module top $end\n$var wire 1 ! SCK $end\n";
  Wave quiet;
  for (const char* name : {"SCK", "SDA", "CS", "DC"}) quiet.add_signal(name, true);
  quiet.end = 1000;
  replay_test::write_vcd(quiet, (dir / "quiet.vcd").string());
  Wave no_dc = quiet;
  no_dc.names.pop_back();
  no_dc.initial.pop_back();
  no_dc.set(10, 0, false);
  replay_test::write_vcd(no_dc, (dir / "no-dc.vcd").string());
  // A session whose metadata says 0 Hz.
  const Result zero = run("/usr/bin/python3", {"-c",
      "import sys,zipfile\n"
      "a=zipfile.ZipFile(sys.argv[1]);b=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
      "for n in a.namelist():\n"
      " d=a.read(n)\n"
      " if n=='metadata': d=d.replace(b'samplerate=100 MHz',b'samplerate=0')\n"
      " b.writestr(n,d)\n"
      "b.close()\n",
      good_sr.string(), (dir / "zero-rate.sr").string()});
  ASSERT_EQ(zero.status, 0) << zero.output;

  struct Case {
    std::string file;
    std::vector<std::string> more;
    std::string says;
  };
  const Case cases[] = {
      {"text.txt", {}, "not a capture"},
      {"empty.vcd", {}, "empty file"},
      {"missing.sr", {}, "no such file"},
      {"truncated.sr", {}, "not a readable sigrok session file"},
      {"header.vcd", {}, "ends before its header does"},
      {"no-dc.vcd", {}, "no channel for the data/command"},
      {"quiet.vcd", {}, "no edge on any of the link's channels"},
      {"zero-rate.sr", {}, "sample rate is 0"},
      {"quiet.vcd", {"--channels", "wobble=SCK"}, "no signal 'wobble'"},
      {"quiet.vcd", {"--channels", "clock=SCLK"}, "no channel 'SCLK'"},
  };
  // Options that do not go with a capture.
  const std::string q = (dir / "quiet.vcd").string();
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--replay", q, "--passes", "2"}, "do not apply"},
      {{"--compare", q, "--trace", "t"}, "writes its own traces"},
      {{"--replay", q, "--compare", q}, "exclude each other"},
      {{"--channels", "clock=SCK"}, "--channels needs --replay or --compare"},
      {{"--replay", q, "--time-tolerance", "1"}, "--time-tolerance needs --compare"},
      {{"--compare", q, "--time-tolerance", "-1"}, "bad --time-tolerance"},
  };
  for (const auto& [args, says] : refused) {
    const Result r = run(PROGRAM_MONOSMALL, args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(says), std::string::npos) << r.output;
  }
  for (const Case& k : cases) {
    for (const char* mode : {"--replay", "--compare"}) {
      SCOPED_TRACE(k.file + " " + mode);
      std::vector<std::string> args = {mode, (dir / k.file).string(), "--out", (dir / "o").string()};
      args.insert(args.end(), k.more.begin(), k.more.end());
      const Result r = run(PROGRAM_MONOSMALL, args);
      EXPECT_EQ(r.status, 2) << r.output;
      EXPECT_NE(r.output.find(k.says), std::string::npos) << r.output;
      EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
      EXPECT_FALSE(fs::exists(dir / "o"));
    }
  }
}

#endif

}  // namespace

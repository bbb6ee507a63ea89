// The runner's outputs: frame trace, VCD, screen capture timing, passes and
// the files of a run, with fake firmware and a fake glass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_file.h"
#include "screens.h"
#include "session.h"
#include "test_regs.h"
#include "trace_writer.h"
#include "vcd_writer.h"
#include "vectors.h"

using namespace vboard;
using namespace test_regs;
namespace fs = std::filesystem;

namespace {

// A scratch directory of this test process.
fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Trace, FramesSplitByKindRomReadsAndWindow) {
  std::ostringstream out;
  {
    TraceWriter w(out, TimeWindow{ns_to_ticks(100), ns_to_ticks(100'000)});
    w.frame_byte("lcd", 'C', 0x2A, ns_to_ticks(50));  // before the window: dropped
    w.end_frame("lcd");
    w.frame_byte("lcd", 'C', 0x2A, ns_to_ticks(200));
    w.frame_byte("lcd", 'D', 0x00, ns_to_ticks(300));  // D/C changed inside one select
    w.frame_byte("lcd", 'D', 0xEF, ns_to_ticks(400));
    w.end_frame("lcd");
    w.rom_byte(0x03, 0xFF, ns_to_ticks(1000));
    w.rom_byte(0x00, 0x12, ns_to_ticks(1100));
    w.end_frame("rom");
    w.frame_byte("lcd", 'D', 0x01, ns_to_ticks(200'000));  // after the window
  }
  EXPECT_EQ(lines_of(out.str()),
            (std::vector<std::string>{"200 lcd C 2a", "300 lcd D 00 ef", "1000 rom R 03 00 > ff 12"}));
}

TEST(Trace, LinesStayInOrderOfFirstBytes) {
  std::ostringstream out;
  TraceWriter w(out, {});
  w.frame_byte("tft", 'C', 0x2C, 10);
  w.frame_byte("oled", 'D', 0x01, 20);
  w.end_frame("oled");  // ends first but started later: waits
  EXPECT_EQ(out.str(), "");
  w.end_frame("tft");
  w.flush_all();
  EXPECT_EQ(lines_of(out.str()), (std::vector<std::string>{"3 tft C 2c", "6 oled D 01"}));
}

TEST(Vcd, HeaderInitialValuesAndChangesInsideTheWindow) {
  Board board;
  w32(RCC_AHB4ENR, 2);
  w32(0x58020400, 0x55555555);  // port B outputs
  std::ostringstream out;
  const Pin clk{Port::B, 13}, data{Port::B, 15};
  VcdWriter vcd(out, {clk, data}, TimeWindow{ns_to_ticks(1000), ns_to_ticks(5000)}, board);
  board.observe_port(Port::B, &vcd);
  const auto at = [&](std::uint64_t ns, std::uint32_t bsrr) {
    board.idle(ns_to_ticks(ns) - board.now());
    w32(0x58020418, bsrr);
  };
  at(500, 1U << 15);                    // before the window: only the level counts
  at(2000, (1U << 13) | (1U << 31));    // both change in one write
  at(3000, 1U << 29);
  at(6000, 1U << 13);                   // after the window
  vcd.finish(board.now());
  const auto l = lines_of(out.str());
  const std::string text = out.str();
  EXPECT_NE(text.find("$timescale 1ns $end"), std::string::npos);
  EXPECT_NE(text.find("$var wire 1 ! PB13 $end"), std::string::npos);
  EXPECT_NE(text.find("$var wire 1 \" PB15 $end"), std::string::npos);
  const auto body = text.substr(text.find("$enddefinitions $end\n") + 21);
  // Times are those of the writes plus the access itself (15 ns at 64 MHz HSI: 2 CPU + 2 AHB cycles).
  EXPECT_EQ(body, "#1000\n$dumpvars\n0!\n1\"\n$end\n#2062\n1!\n0\"\n#3062\n0!\n#5000\n");
}

struct FakeGlass : Glass {
  Rgb colour{0, 0, 0};
  int width() const override { return 4; }
  int height() const override { return 2; }
  void render(Image& out) const override { out = Image(4, 2, colour); }
  int readable_scale() const override { return 3; }
};

TEST(Screens, CapturedAfter50msQuietAndOnlyWhenChanged) {
  Board board;
  ScreenCapture cap(board);
  FakeGlass glass;
  cap.set_glass(&glass);
  std::vector<Screen> s;
  cap.set_sink([&](const Screen& screen, std::size_t index) {
    EXPECT_EQ(index, s.size());
    s.push_back(screen);
  });
  const auto activity_at = [&](Ticks t, Rgb c) {
    board.idle(t - board.now());
    glass.colour = c;
    cap.activity(board.now());
  };
  activity_at(10 * kTicksPerMs, {255, 0, 0});
  activity_at(40 * kTicksPerMs, {0, 255, 0});   // within 50 ms: still one screen
  activity_at(200 * kTicksPerMs, {0, 255, 0});  // same picture again: no new screen
  activity_at(300 * kTicksPerMs, {0, 0, 255});
  board.idle(360 * kTicksPerMs - board.now());
  glass.colour = {9, 9, 9};  // changed without link activity: only the end of the run sees it
  cap.finish();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(cap.count(), 3u);
  EXPECT_EQ(s[0].t, 90 * kTicksPerMs);
  EXPECT_EQ(s[0].image.at(0, 0), (Rgb{0, 255, 0}));
  EXPECT_EQ(s[1].t, 350 * kTicksPerMs);
  EXPECT_EQ(s[2].image.at(0, 0), (Rgb{9, 9, 9}));
  EXPECT_EQ(screen_name(7, s[1].t), "007-350ms");
}

// A show: LED on as LED_Init leaves it, then a toggle per pass, 100 ms apart;
// a timer-like interrupt toggles it too, which is no pass.
namespace fake {
Board* board = nullptr;
int main() {
  w32(RCC_AHB4ENR, 1);
  w32(0x58020000, (r32(0x58020000) & ~0xCU) | 0x4);
  w32(0x58020018, 1U << 1);
  w8(0x40011028, 'x');  // USART1's clock is off: ignored, but reported
  for (;;) {
    board->idle(100 * kTicksPerMs);
    w32(0x58020014, r32(0x58020014) ^ 2);
    w32(0xE000E200, 1U << 3);  // the interrupt toggles the LED as well
  }
}
void toggle_in_irq() { w32(0x58020014, r32(0x58020014) ^ 2); }
void system_init() {}
}  // namespace fake

TEST(Session, StopsAtTheNthPassAndWritesItsFiles) {
  const fs::path dir = scratch("vboard-session-test");
  fs::remove_all(dir);
  Board board;
  fake::board = &board;
  RunOptions opts;
  opts.passes = 3;
  opts.out_dir = dir.string();
  Session session(board, opts, "fakeshow");
  FakeGlass glass;
  session.add_glass(&glass);
  std::vector<Handler> vectors(kVectorHandlers, nullptr);
  vectors[16 + 3 - 1] = fake::toggle_in_irq;
  w32(0xE000E100, 1U << 3);
  const FirmwareEntry fw{fake::system_init, fake::main, vectors.data(), vectors.size()};
  testing::internal::CaptureStdout();
  EXPECT_EQ(session.run(fw), 0);
  const std::string summary = testing::internal::GetCapturedStdout();
  EXPECT_NE(summary.find("fakeshow: 0.300 s virtual"), std::string::npos) << summary;
  EXPECT_NE(summary.find("3 passes"), std::string::npos) << summary;
  EXPECT_NE(summary.find("diagnostic bus: USART1 accessed with its clock off"), std::string::npos) << summary;
  std::ifstream csv(dir / "led.csv");
  std::stringstream ss;
  ss << csv.rdbuf();
  const auto rows = lines_of(ss.str());
  ASSERT_EQ(rows.size(), 7u);  // header, on, then pass/irq pairs
  EXPECT_EQ(rows[0], "t_ns,level");
  EXPECT_EQ(rows[1].substr(rows[1].find(',')), ",1");
  EXPECT_TRUE(fs::exists(dir / "led.png"));
  EXPECT_TRUE(fs::exists(dir / "console.txt"));
  EXPECT_TRUE(fs::exists(dir / "storyboard.png"));
  ASSERT_EQ(std::distance(fs::directory_iterator(dir / "screens"), fs::directory_iterator{}), 2);
  const auto img = read_png((dir / "screens" / "000-300ms@3x.png").string());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 12);
  fs::remove_all(dir);
}

namespace resetting {
int main() {
  w32(0xE000ED0C, 0x05FA0004);  // SYSRESETREQ
  for (;;) w32(0x58020018, 0);
}
void system_init() {}
}  // namespace resetting

TEST(Session, AResetRequestEndsTheRunNormally) {
  const fs::path dir = scratch("vboard-reset-test");
  Board board;
  RunOptions opts;
  opts.out_dir = dir.string();
  Session session(board, opts, "resetting");
  const FirmwareEntry fw{resetting::system_init, resetting::main, nullptr, 0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(session.run(fw), 0);
  const std::string summary = testing::internal::GetCapturedStdout();
  EXPECT_NE(summary.find("reset requested by the firmware"), std::string::npos) << summary;
  EXPECT_TRUE(board.reset_requested());
  EXPECT_TRUE(fs::exists(dir / "led.csv"));
  fs::remove_all(dir);
}

TEST(Options, ParsesTheCommandLine) {
  std::string err;
  const char* argv[] = {"prog", "--passes", "2", "--trace", "t.txt", "--trace-window", "10:20.5", "--vcd", "v.vcd",
                        "--vcd-pins", "PB13,pa1"};
  auto o = parse_options(11, const_cast<char**>(argv), err);
  ASSERT_TRUE(o) << err;
  EXPECT_EQ(o->passes, 2u);
  EXPECT_EQ(o->trace_window.from, 10 * kTicksPerMs);
  EXPECT_EQ(o->trace_window.to, 20 * kTicksPerMs + kTicksPerMs / 2);
  ASSERT_EQ(o->vcd_pins.size(), 2u);
  EXPECT_EQ(o->vcd_pins[1], (Pin{Port::A, 1}));
  for (const std::vector<const char*>& bad :
       {std::vector<const char*>{"prog", "--seconds", "1", "--passes", "1"}, {"prog", "--passes", "0"},
        {"prog", "--trace", "t.txt", "--trace-window", "20:10"},
        {"prog", "--trace", "t.txt", "--trace-window", "0:0.00000000001"},  // shorter than a tick
        {"prog", "--vcd-pins", "PF1"}, {"prog", "--seconds"}, {"prog", "-x"}})
    EXPECT_FALSE(parse_options(static_cast<int>(bad.size()), const_cast<char**>(bad.data()), err)) << bad.back();
}

}  // namespace

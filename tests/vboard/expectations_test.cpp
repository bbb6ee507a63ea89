// Expectations on a run: a small show (three screens, a console line, LED
// passes) run on the board against reviewed files, each expectation met
// and broken for its own reason, with the exit status, the one line on
// stderr and the JUnit report; then the re-recording of a reviewed set.
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "junit.h"
#include "png_file.h"
#include "reviewed_screens.h"
#include "session.h"
#include "test_regs.h"
#include "vectors.h"

namespace expect_test {
using namespace vboard;
using namespace test_regs;
namespace fs = std::filesystem;

// The show drives this serial port by raw offsets from its base: 0x00 control, 0x0C baud divisor,
// 0x1C status, 0x28 transmit data.
constexpr std::uint32_t kUsart1 = 0x40011000;
const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A 3 by 2 panel filled with one colour, so any change of colour changes all 6 pixels. The "other
// pixels" case counts on this for its message: 6 pixels, in (0,0)-(2,1).
struct OneColourGlass : Glass {
  Rgb colour{0, 0, 0};
  int width() const override { return 3; }
  int height() const override { return 2; }
  void render(Image& out) const override { out = Image(3, 2, colour); }
};

// The show: "boot" on the console, then every 100 ms a new colour on the
// glass and a pass (the LED toggled); "ready" after the second colour.
// Three passes: screens 000-150ms, 001-250ms, and 002-300ms at the end.
namespace show {
// The firmware's entry points are plain functions without arguments, so Expect::run hands them its
// objects through these pointers. They point at locals of that call and are set anew for each run;
// nothing may use them after it returns.
Board* board = nullptr;
Session* session = nullptr;
OneColourGlass* glass = nullptr;
void print(const char* s) {
  for (; *s; ++s) {
    // Bit 7 of the status says that the transmit register can take a byte. Writing without this
    // wait could overwrite a character not yet sent, and the console expectations would miss their
    // text.
    while (!(r32(kUsart1 + 0x1C) & 0x80)) {
    }
    w8(kUsart1 + 0x28, static_cast<std::uint8_t>(*s));
  }
}
int main() {
  // Clocks come first: the port's and the USART's registers need them before they are set up. Then
  // bits 2 and 3 of the mode register become 01, which makes pin 1 an output, and the pin is set
  // high.
  w32(RCC_AHB4ENR, 1);
  w32(RCC_APB2ENR, r32(RCC_APB2ENR) | (1U << 4));
  w32(0x58020000, (r32(0x58020000) & ~0xCU) | 0x4);
  w32(0x58020018, 1U << 1);
  // 64,000,000 / 115,200 = 555.6, rounded to 556. The divisor has to be in place before the next
  // line enables the USART.
  w32(kUsart1 + 0x0C, 556);  // 115200 Bd from the 64 MHz HSI
  w32(kUsart1 + 0x00, 0x09);  // UE, TE
  print("boot\r\n");
  // The loop never returns. The session ends it, after the three passes that Expect::run asks for
  // or earlier when an expectation decides the run.
  for (int i = 0;; ++i) {
    board->idle(100 * kTicksPerMs);
    glass->colour = kColours[i % 3];
    // Tells the session that the glass has just been drawn. The screens' names show the capture
    // coming 50 ms later: red is drawn at 100 ms and kept as 000-150ms. Blue, drawn at 300 ms, is
    // kept at once because the run ends there.
    session->link_activity(board->now());
    // Sent before the LED toggles, so "ready" and the third LED change both fall a little after
    // 200 ms. Expected messages therefore give only the leading digits of such times.
    if (i == 1) print("ready\r\n");
    w32(0x58020014, r32(0x58020014) ^ 2);
  }
}
// Left empty so that the core stays on its reset clock, the 64 MHz from which main's baud divisor
// is worked out.
void system_init() {}
}  // namespace show

std::string read_text(const fs::path& p) {
  // Binary mode keeps PNG bytes exact for the comparisons. A file that cannot be opened reads as
  // an empty string, so a missing report shows up as a failed search in the caller.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A JUnit report as a CI system reads it: its test cases, and the message
// of each failed one ("" for one that passed).
std::optional<std::vector<std::string>> junit_cases(const std::string& xml) {
  tinyxml2::XMLDocument doc;
  // No value means the text is not well-formed XML or lacks the testsuites/testsuite nesting; an
  // empty list means a valid report without cases. Only the first suite is read.
  if (doc.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS) return std::nullopt;
  const auto* suite = doc.FirstChildElement("testsuites");
  suite = suite ? suite->FirstChildElement("testsuite") : nullptr;
  if (!suite) return std::nullopt;
  std::vector<std::string> cases;
  for (const auto* c = suite->FirstChildElement("testcase"); c; c = c->NextSiblingElement("testcase")) {
    // Only a failure element counts. A case that carries an error element instead also yields "",
    // which the Junit test below relies on.
    const auto* f = c->FirstChildElement("failure");
    cases.push_back(f && f->Attribute("message") ? f->Attribute("message") : "");
  }
  return cases;
}

// What one run of the show left behind. `junit` stays empty unless the options named a report
// file.
struct Outcome {
  int status;
  std::string stdout_text, stderr_text, junit;
};

class Expect : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run in parallel out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("vboard-expect-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    // The reviewed files: the screens and led.csv of one run of the show.
    RunOptions o;
    // This run has no expectations, so it must succeed. Its folder "ref" is kept untouched as the
    // reference; the tests alter only the copies in "reviewed".
    ASSERT_EQ(run(o, "ref").status, 0);
    fs::create_directories(root_ / "reviewed");
    for (const auto& e : fs::directory_iterator(root_ / "ref" / "screens")) {
      fs::copy_file(e.path(), root_ / "reviewed" / e.path().filename());
      ++screens_;
    }
    ASSERT_EQ(screens_, 3u);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the show once on a new board and collects its exit status, output and report. The options
  // are taken by value, so the pass count and folder set here do not reach the caller's copy.
  Outcome run(RunOptions o, const std::string& out = "run") {
    o.passes = 3;
    o.out_dir = (root_ / out).string();
    Board board;
    Session session(board, o, "show");
    OneColourGlass glass;
    session.add_glass(&glass);
    show::board = &board;
    show::session = &session;
    show::glass = &glass;
    // The show uses no interrupts, so every handler in the table is null.
    std::vector<Handler> vectors(kVectorHandlers, nullptr);
    const FirmwareEntry fw{show::system_init, show::main, vectors.data(), vectors.size()};
    // Both streams are captured around the run alone and taken back before any check, so that the
    // test's own messages do not mix with the session's.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome r{session.run(fw), "", "", ""};
    r.stdout_text = testing::internal::GetCapturedStdout();
    r.stderr_text = testing::internal::GetCapturedStderr();
    if (!o.expect.junit_file.empty()) r.junit = read_text(o.expect.junit_file);
    return r;
  }
  fs::path root_;
  std::size_t screens_ = 0;
};

TEST_F(Expect, EachMetAndBrokenForItsReason) {
  const fs::path reviewed = root_ / "reviewed", led = root_ / "ref" / "led.csv";
  const std::string ref_led = read_text(led);
  const auto rename = [&](const std::string& from, const std::string& to) { fs::rename(reviewed / from, reviewed / to); };
  struct Case {
    std::string what;
    // Called after the reviewed folder has been restored, so a case may rename, replace or delete
    // files there without affecting the next one.
    std::function<void(ExpectOptions&)> set_up;
    int status;
    std::string junit;   // in the report: the failure's message, or a passing case's
    std::string ending;  // in the summary line
  };
  const auto screens = [&](ExpectOptions& e) { e.screens_dir = reviewed.string(); };
  // Writes altered rows to a separate file and gives its path, leaving the reference led.csv
  // intact. The last case cuts off the final row: its search for a newline starts before the
  // closing one and so finds the end of the row before.
  const auto led_rows = [&](const std::string& text) {
    std::ofstream(root_ / "led.csv") << text;
    return (root_ / "led.csv").string();
  };
  const std::vector<Case> cases = {
      {"the reviewed screens (a failed run's diff image among them)",
       [&](ExpectOptions& e) { screens(e), write_png((reviewed / "001-250ms-diff.png").string(), Image(1, 1)); }, 0,
       "<system-out>3 screens as reviewed", "3 passes"},
      {"a screen a few ms off",
       [&](ExpectOptions& e) { screens(e), rename("001-250ms.png", "001-253ms.png"); }, 0, "3 screens as reviewed", ""},
      {"a screen 100 ms off",
       [&](ExpectOptions& e) { screens(e), rename("001-250ms.png", "001-350ms.png"); }, 3,
       "failure message=\"001-250ms: came at 250 ms, the reviewed 001-350ms.png at 350 ms (more than 5 ms apart)\"", ""},
      {"within a given tolerance",
       [&](ExpectOptions& e) { screens(e), rename("001-250ms.png", "001-350ms.png"), e.tolerance_ms = 100; }, 0,
       "3 screens as reviewed", ""},
      {"other pixels",
       [&](ExpectOptions& e) {
         // The run's second screen is green, so a solid blue picture differs in every pixel while
         // its name and time still match.
         screens(e), write_png((reviewed / "001-250ms.png").string(), Image(3, 2, {0, 0, 255}));
       },
       3, "001-250ms: 6 pixels differ from the reviewed 001-250ms.png in (0,0)-(2,1); diff: ", ""},
      {"a stale file beside a screen's",
       [&](ExpectOptions& e) { screens(e), fs::copy_file(reviewed / "001-250ms.png", reviewed / "001-251ms.png"); }, 3,
       "001-251ms.png: no screen of the run matches it (another file has its number)", ""},
      {"a screen the run did not make",
       [&](ExpectOptions& e) { screens(e), fs::copy_file(reviewed / "001-250ms.png", reviewed / "003-400ms.png"); }, 3,
       "003-400ms.png: no screen of the run matches it (the run had 3 screens)", ""},
      {"a screen the set does not have",
       [&](ExpectOptions& e) { screens(e), fs::remove(reviewed / "002-300ms.png"); }, 3,
       "002-300ms: a screen more than the reviewed set has", ""},
      {"a console text, which ends the run", [](ExpectOptions& e) { e.console = {{"boot", {}}, {"ready", 250.0}}; }, 0,
       "<system-out>came by 20", "every --expect-console text came"},
      {"a console text late", [](ExpectOptions& e) { e.console = {{"ready", 150.0}}; }, 3,
       "name=\"--expect-console &quot;ready&quot;@150\">\n      <failure message=\"had not come by its deadline of 150 ms",
       "\"ready\" had not come by 150 ms"},
      {"a console text that never comes", [](ExpectOptions& e) { e.console = {{"done", {}}}; }, 3,
       "failure message=\"never came; the run ended at 300", "3 passes"},
      {"a text that must not come, which ends the run", [](ExpectOptions& e) { e.fail_console = {"ready"}; }, 3,
       "<failure message=\"came by 20", "the console sent \"ready\" (--fail-console)"},
      {"a text that does not come", [](ExpectOptions& e) { e.fail_console = {"panic"}; }, 0, "never came", "3 passes"},
      {"the reviewed LED", [&](ExpectOptions& e) { e.led_file = led.string(); }, 0, "4 changes as reviewed", ""},
      {"the LED later",
       [&](ExpectOptions& e) {
         // Times are in nanoseconds, so 200 followed by six digits is a time of 200 ms and a
         // fraction. Only the leading digits change: 200123456 would become 300123456, and the
         // third change no longer agrees.
         e.led_file = led_rows(std::regex_replace(ref_led, std::regex("\n200(\\d{6},)"), "\n300$1"));
       },
       3, "change 3: to 1 at 200", ""},
      {"an LED change fewer",
       [&](ExpectOptions& e) { e.led_file = led_rows(ref_led.substr(0, ref_led.rfind('\n', ref_led.size() - 2) + 1)); }, 3,
       "1 change more than the reviewed 3, the first at 300", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(reviewed);
    fs::create_directories(reviewed);
    for (const auto& e : fs::directory_iterator(root_ / "ref" / "screens")) fs::copy_file(e.path(), reviewed / e.path().filename());
    RunOptions o;
    c.set_up(o.expect);
    o.expect.junit_file = (root_ / "junit.xml").string();
    const Outcome r = run(o);
    EXPECT_EQ(r.status, c.status) << r.stdout_text << r.stderr_text;
    // An empty expected text is found in any string, so cases with "" for the ending leave the
    // summary unchecked.
    EXPECT_NE(r.junit.find(c.junit), std::string::npos) << r.junit;
    EXPECT_NE(r.stdout_text.find(c.ending), std::string::npos) << r.stdout_text;
    // One test case per expectation; a failure says which, in one line of its own.
    const auto report = junit_cases(r.junit);
    ASSERT_TRUE(report) << r.junit;
    // Each console text is a test case of its own, while the screens and the LED file count as one
    // each. Two --expect-console texts alone make a report of 2.
    EXPECT_EQ(report->size(), o.expect.console.size() + !o.expect.screens_dir.empty() + o.expect.fail_console.size() +
                                  !o.expect.led_file.empty());
    EXPECT_EQ(std::count_if(report->begin(), report->end(), [](const std::string& m) { return !m.empty(); }),
              c.status == 3 ? 1 : 0)
        << r.junit;
    if (c.status == 3) {
      EXPECT_NE(r.stderr_text.find("show: expectation failed: --"), std::string::npos) << r.stderr_text;
      EXPECT_EQ(std::count(r.stderr_text.begin(), r.stderr_text.end(), '\n'), 1) << r.stderr_text;
    } else {
      EXPECT_EQ(r.stderr_text, "");
    }
    // The cases share the output folder "run", so this also checks that the next run removes the
    // diff image. The case is recognised by its description; rewording that means changing it here
    // too.
    EXPECT_EQ(fs::exists(root_ / "run" / "screens" / "001-250ms-diff.png"), c.what == "other pixels");
    // Watching moves nothing: a run the expectations did not end is the reference run.
    if (r.stdout_text.find("3 passes") != std::string::npos) {
      // Runs cut short by a console text are left out by the condition above, since their LED
      // record may stop early.
      EXPECT_EQ(read_text(root_ / "run" / "led.csv"), ref_led);
    }
  }
}

// Re-recording writes only what differs: a picture moved in time is
// renamed, a changed one replaced, a stale one removed; a file with the
// same pixels in other bytes is left as it is, and a second update finds
// nothing to do.
TEST_F(Expect, AnUpdateWritesOnlyWhatChanged) {
  const fs::path reviewed = root_ / "reviewed";
  // Two milliseconds would pass as a match in a comparison, whose tolerance is 5 ms, but an update
  // still renames the file to the run's exact time.
  fs::rename(reviewed / "000-150ms.png", reviewed / "000-152ms.png");
  write_png((reviewed / "001-250ms.png").string(), Image(3, 2, {9, 9, 9}));
  fs::copy_file(reviewed / "002-300ms.png", reviewed / "002-301ms.png");
  // The same pixels, encoded otherwise (a text chunk before IEND).
  std::string same_pixels = read_text(reviewed / "002-300ms.png");
  // The chunk is a length of 5, the type tEXt, five bytes of data and four in the checksum's
  // place: 4 + 4 + 5 + 4 = 17. The size is given because the text contains zero bytes.
  const std::string text_chunk("\0\0\0\x05tEXta\0bcd\x0f\x0f\x0f\x0f", 17);
  // The closing IEND chunk has no data and takes 12 bytes: length, type and checksum of 4 each.
  same_pixels.insert(same_pixels.size() - 12, text_chunk);
  std::ofstream(reviewed / "002-300ms.png", std::ios::binary) << same_pixels;
  ASSERT_TRUE(read_png((reviewed / "002-300ms.png").string()));
  RunOptions o;
  o.expect.screens_dir = reviewed.string();
  o.expect.update = true;
  Outcome r = run(o);
  EXPECT_EQ(r.status, 0) << r.stdout_text << r.stderr_text;
  // Written is 001, renamed is 000-152ms, removed is the extra 002-301ms, and unchanged is the
  // re-encoded 002-300ms.
  EXPECT_NE(r.stdout_text.find("1 written, 1 renamed, 1 removed, 1 unchanged"), std::string::npos) << r.stdout_text;
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const auto& e : fs::directory_iterator(reviewed))
    files[e.path().filename().string()] = {read_text(e.path()), fs::last_write_time(e.path())};
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files["001-250ms.png"].first, read_text(root_ / "ref" / "screens" / "001-250ms.png"));
  EXPECT_EQ(files["002-300ms.png"].first, same_pixels);
  EXPECT_TRUE(files.contains("000-150ms.png"));
  r = run(o);
  EXPECT_NE(r.stdout_text.find("0 written, 0 renamed, 0 removed, 3 unchanged"), std::string::npos) << r.stdout_text;
  for (const auto& e : fs::directory_iterator(reviewed)) {
    // A file that the second update had added would get an empty entry here and fail the
    // comparison of bytes.
    const auto& [bytes, time] = files[e.path().filename().string()];
    EXPECT_EQ(read_text(e.path()), bytes);
    EXPECT_EQ(fs::last_write_time(e.path()), time) << e.path();
  }
}

TEST(Junit, TextIsEscapedAndKeptValid) {
  EXPECT_EQ(xml_text("a<b & \"c\">"), "a&lt;b &amp; &quot;c&quot;&gt;");
  // XML 1.0 cannot hold the control character 0x01 even as a reference, so it is spelled out as
  // visible text. C4 80 is a complete UTF-8 character and stays; the second C4 has no continuation
  // byte after it and is spelled out, as is FF.
  EXPECT_EQ(xml_text("\x01" "ok\xC4\x80" "\xC4" "\xFF"), "\\x01ok\xC4\x80\\xC4\\xFF");  // control, UTF-8, GBK's half, junk
  const std::string xml = junit_report("p", {{"--fail-console \"<x>\"", false, "came", {"came"}}}, "out: full", 1.5);
  // The run's own error adds a leading case named "run", which has no failure element and so reads
  // as "". The expectation follows with its message.
  EXPECT_EQ(junit_cases(xml), (std::vector<std::string>{"", "came"}));
  EXPECT_NE(xml.find("<testcase classname=\"p\" name=\"run\">\n      <error message=\"out: full\""), std::string::npos) << xml;
  // Two tests are the run and the one expectation; the error and the failure are counted apart.
  EXPECT_NE(xml.find("tests=\"2\" failures=\"1\" errors=\"1\" time=\"1.500\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("name=\"--fail-console &quot;&lt;x&gt;&quot;\""), std::string::npos) << xml;
}

}  // namespace expect_test

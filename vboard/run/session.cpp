/*
 * Carries one run of a program from its command line to its exit code. run_program parses the
 * options, wires the module, picks a CPU backend and hands it to Session::run, which refuses a bad
 * setup, starts the recorders and lets the backend run until the board powers off or the backend
 * returns. Meanwhile tick() re-arms itself to serve the consoles and enforce the limits, while
 * observers gather LED changes, bus traffic and screens. Afterwards the files are finished and the
 * summary printed; failures_ collects problems along the way and, with the limits and signals,
 * decides the exit status. The board's clock starts at 0 again after a debugger's reset, so times
 * of the whole run are epoch_ plus board time.
 */
#include "session.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "arm_backend.h"
#include "gdb_server.h"
#include "label_font.h"
#include "loadable.h"
#include "named_paths.h"
#include "png_file.h"
#include "recorder.h"
#include "compare.h"
#include "replay.h"
#include "stop_signal.h"

namespace vboard {
namespace fs = std::filesystem;

// The XOR picks out the pins that changed, so a write that leaves the LED pin alone is ignored.
// From a dark start, on, off, on from the main thread gives three changes and two passes: the
// first lighting only sets lit_once_, and the two changes after it count.
void LedRecorder::on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) {
  if (port != kLedPin.port || ((before ^ after) & kLedPin.mask()) == 0) return;
  const bool level = after & kLedPin.mask();
  // Recorded ahead of the pass rules, so that the first lighting and toggles from interrupts still
  // show in led.csv and led.png. Adding epoch_ keeps the times growing across a power-on reset.
  changes_.push_back({epoch_ + t, level});
  // A change to low before the first lighting leaves lit_once_ false and is no pass either. This
  // test comes before the one for interrupts, so a first lighting made by an interrupt is used up
  // here too.
  if (!lit_once_) {
    lit_once_ = level;
    return;
  }
  if (board_.active_exception() != 0) return;  // a toggle from an interrupt is no pass
  ++passes_;
  // The limit counts from the last power-on, while passes_ counts over the whole run. With 3
  // passes before a reset and a limit of 2, the board powers off when passes_ reaches 5. A limit
  // of 0 means that passes do not end the run.
  if (stop_after_ != 0 && passes_ - passes_before_ >= stop_after_) board_.power_off_now();
}

// Expects the changes in order of time and none later than `end`, both in ticks of the whole run,
// since the columns are computed from them and written without a clip.
Image led_picture(const std::vector<LedRecorder::Change>& changes, Ticks end) {
  constexpr int kW = 1000, kH = 90, kLeft = 10, kRight = 10, kHigh = 14, kLow = 54, kAxis = 64;
  constexpr Rgb kBg{255, 255, 255}, kTrace{0, 140, 60}, kGrid{200, 200, 200}, kText{60, 60, 60};
  Image img(kW, kH, kBg);
  // A run that ended at time 0 would otherwise divide by zero in x_of.
  const Ticks span = std::max<Ticks>(end, 1);
  const auto x_of = [&](Ticks t) {
    // Time 0 lands on column 10 and `end` on column 989 (10 + 979), which keeps the trace inside
    // the margins.
    return kLeft + static_cast<int>(static_cast<double>(t) / static_cast<double>(span) * (kW - kLeft - kRight - 1));
  };
  // Second marks with their numbers (every second, or fewer on long runs).
  const Ticks secs = end / kTicksPerSecond;
  // The integer division thins the marks: 5 s gives a step of 1, while 25 s gives a step of 2 and
  // marks at 0, 2, up to 24. The lower bound of 1 keeps the loop moving on runs under 10 s.
  const Ticks step = std::max<Ticks>(1, secs / 10);
  for (Ticks s = 0; s <= secs; s += step) {
    const int x = x_of(s * kTicksPerSecond);
    for (int y = kHigh - 4; y < kAxis; ++y) img.at(x, y) = kGrid;
    const std::string label = std::to_string(s) + " s";
    // A label near the right edge is pulled left so that its text still ends inside the picture.
    draw_label(img, std::min(x + 3, kW - label_width(label) - 1), kAxis + 3, label, kText);
  }
  // The LED counts as dark until its first recorded change.
  bool level = false;
  int x = kLeft;
  const auto hline = [&](int x0, int x1, bool lvl) {
    for (int i = x0; i <= x1; ++i) img.at(i, lvl ? kHigh : kLow) = kTrace;
  };
  // The level held so far is drawn up to the change, then the vertical edge, and only then is the
  // new level taken over. Several changes that fall on one column merge into a single vertical
  // line.
  for (const auto& c : changes) {
    const int nx = x_of(c.t);
    hline(x, nx, level);
    for (int y = kHigh; y <= kLow; ++y) img.at(nx, y) = kTrace;
    level = c.level;
    x = nx;
  }
  // The last change has no successor to draw its level, so that level is extended to the end of
  // the run here. Without changes this is the whole trace, a flat low line.
  hline(x, x_of(end), level);
  return img;
}

Session::Session(Board& board, RunOptions options, std::string program)
    : board_(board), options_(std::move(options)), program_(std::move(program)), led_(board), screens_(board) {
  // The parameters have been moved from by now, so the body has to read the members.
  out_dir_ = options_.out_dir.empty() ? "out/" + program_ : options_.out_dir;
}

Session::~Session() = default;

namespace {
// Without creating anything: can `path` be created or replaced as a file?
std::string check_file_writable(const fs::path& path) {
  // The error_code overloads report a failed lookup as false instead of throwing. An empty string
  // means that the path will do, here and in the two checks below.
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path.string() + ": is a directory";
  if (fs::exists(path, ec)) {
    if (::access(path.c_str(), W_OK) != 0) return path.string() + ": not writable: " + std::strerror(errno);
    return {};
  }
  // A bare file name has no parent path, and its directory is the current one. Creating a file
  // needs write permission on that directory, whereas an existing file above needs it on itself.
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::is_directory(parent, ec)) return path.string() + ": cannot create: no directory " + parent.string();
  if (::access(parent.c_str(), W_OK) != 0) return path.string() + ": cannot create: " + std::strerror(errno);
  return {};
}

// Can `path` be written as a new file beside it and renamed into place?
std::string check_replaceable(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path.string() + ": is a directory";
  // A rename would put a plain file in the place of a device or pipe, so such a path is refused
  // here although check_file_writable lets it pass.
  if (fs::exists(path, ec) && !fs::is_regular_file(path, ec))
    return path.string() + ": not a regular file (it is written beside its place and renamed there)";
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::is_directory(parent, ec)) return path.string() + ": cannot create: no directory " + parent.string();
  // The directory is tested even when the file exists: a rename changes the directory's entries,
  // and the old file's own permissions do not matter to it.
  if (::access(parent.c_str(), W_OK) != 0) return path.string() + ": cannot create: " + std::strerror(errno);
  return {};
}

// Can `dir` be used, or created, as the output directory?
std::string check_dir_usable(const fs::path& dir) {
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) return dir.string() + ": not a directory";
    if (::access(dir.c_str(), W_OK) != 0) return dir.string() + ": not writable: " + std::strerror(errno);
    return {};
  }
  // Looks for the nearest ancestor that exists, since several levels may have to be created. For
  // out/demo with neither level present, the walk goes from out to the current directory and tests
  // that one. It has to stop at the root, whose parent is the root itself.
  fs::path ancestor = fs::absolute(dir, ec).parent_path();
  while (!ancestor.empty() && !fs::exists(ancestor, ec) && ancestor != ancestor.root_path())
    ancestor = ancestor.parent_path();
  if (!fs::is_directory(ancestor, ec)) return dir.string() + ": cannot create: " + ancestor.string() + " is not a directory";
  if (::access(ancestor.c_str(), W_OK) != 0) return dir.string() + ": cannot create: " + std::strerror(errno);
  return {};
}
}  // namespace

// Everything is checked before anything is created or truncated, so a
// refused command line leaves the disk as it was.
std::string Session::check_paths() const { return check_named_paths(named_paths(options_), out_dir_); }

// Returns "" or a message that starts with the option at fault, where one applies. The path checks
// come first; the expectations and consoles are set up before the output directory is prepared and
// the trace and VCD files are opened, so a problem with them leaves those outputs untouched.
std::string Session::prepare() {
  if (std::string e = check_paths(); !e.empty()) return e;
  for (const auto& [path, option] : {std::pair{&options_.trace_file, "--trace"}, {&options_.vcd_file, "--vcd"},
                                     {&options_.watch.record_file, "--record"},
                                     {&options_.expect.junit_file, "--junit"}}) {
    // An empty path means that the option was not given.
    if (path->empty()) continue;
    if (std::string e = check_file_writable(*path); !e.empty()) return std::string(option) + " " + e;
  }
  // The profiles get the stricter check because they are written beside their place and renamed,
  // so write access to an existing file is not enough.
  for (const auto& [path, option] :
       {std::pair{&options_.profile_file, "--profile"}, {&options_.profile_folded_file, "--profile-folded"}}) {
    if (path->empty()) continue;
    if (std::string e = check_replaceable(*path); !e.empty()) return std::string(option) + " " + e;
  }
  if (std::string e = check_dir_usable(out_dir_); !e.empty()) return "--out " + e;
  if (options_.expect.any()) {
    expect_ = std::make_unique<Expectations>(board_, options_.expect, out_dir_);
    if (std::string e = expect_->prepare(); !e.empty()) return e;
  }
  if (!options_.console_in.empty())
    if (std::string e = console_.open(options_.console_in); !e.empty()) return "--console-in " + e;
  if (options_.console) {
    // Kinds other than stdio are announced before the run begins, and flushed, so that the user
    // learns where the console is while it can still be used.
    if (std::string e = live_console_.open(*options_.console); !e.empty()) return "--console " + e;
    if (options_.console->kind != ConsoleSpec::Kind::Stdio)
      std::cerr << program_ << ": console on " << live_console_.where() << "\n" << std::flush;
  }
  if (std::string e = out_.prepare(out_dir_); !e.empty()) return "--out " + e;
  if (!options_.trace_file.empty()) {
    if (!trace_file_.open(options_.trace_file)) return "--trace " + trace_file_.error();
    trace_ = std::make_unique<TraceWriter>(trace_file_.stream(), options_.trace_window);
  }
  if (!options_.vcd_file.empty() && !vcd_file_.open(options_.vcd_file)) return "--vcd " + vcd_file_.error();
  return {};
}

// The first glass registered is the one captured. A later one only sets the flag behind the note
// in the summary.
void Session::add_glass(const Glass* glass) {
  if (screens_.glass()) multiple_glasses_ = true;
  else screens_.set_glass(glass);
}

void Session::link_activity(Ticks t) { screens_.activity(t); }

FrameTrace& Session::trace() {
  // Callers get a trace object in each case, so they need no test for whether tracing is on. The
  // null trace serves a run without --trace as well as one whose trace the debugger has switched
  // off.
  if (!trace_ || trace_off_) return null_trace_;
  // After a reset the board's times are too small by epoch_. A frame at board time 5 with an epoch
  // of 100 is written as 105. ShiftedTrace starts with a null target, so its set() has to come
  // before its first use.
  if (epoch_ != 0) return shifted_trace_;
  return *trace_;
}

void Session::set_vcd_pins(std::vector<Pin> pins) { module_vcd_pins_ = std::move(pins); }
void Session::add_summary(std::function<std::string()> line) { summaries_.push_back(std::move(line)); }

void Session::failed(std::string what) {
  // An empty string means success, so results can be passed in directly without a test at the
  // call. An entry does not stop the run, but it turns a finished run's status into
  // kExitRunFailed.
  if (!what.empty()) failures_.push_back(std::move(what));
}

// The image is handed over to the picture writer, which works off the run's thread. An error
// therefore does not show here but when write_outputs() calls pictures_.finish().
void Session::write_picture(const std::string& relative, Image image, int scale) {
  out_.record(relative);
  pictures_.write((out_.path() / relative).string(), std::move(image), scale);
}

void Session::write_text(const std::string& relative, const std::string& text) {
  out_.record(relative);
  failed(write_whole_file((out_.path() / relative).string(), text));
}

// Runs at each power-on. The LED recorder is attached again every time, but the VCD writer is
// created and attached only once, as vcd_ stays set afterwards.
void Session::start_recorders() {
  board_.observe_port(kLedPin.port, &led_);
  // A VCD ends at a debugger's reset: its time cannot go back.
  if (vcd_file_.is_open() && !vcd_) {
    // The command line's pins win over those the module proposed, and the LED pin stands in when
    // neither names any.
    std::vector<Pin> pins = options_.vcd_pins;
    if (pins.empty()) pins = module_vcd_pins_;
    if (pins.empty()) pins = {kLedPin};
    vcd_ = std::make_unique<VcdWriter>(vcd_file_.stream(), pins, options_.vcd_window, board_);
    // The writer is attached once per port, however many of its pins are traced: A1, A3 and B0
    // give the ports A and B.
    std::vector<Port> ports;
    for (const Pin& p : pins)
      if (std::find(ports.begin(), ports.end(), p.port) == ports.end()) ports.push_back(p.port);
    for (Port port : ports) board_.observe_port(port, vcd_.get());
    board_.observe_spi2_wire(vcd_.get());
  }
}

void Session::start_access_log(CpuBackend& cpu) {
  if (options_.log_access_units.empty()) return;
  out_.record("access.txt");
  if (!access_file_.open((out_.path() / "access.txt").string())) return failed(access_file_.error());
  // A window given by the user bounds the log by time, so 0 is passed as the size limit. Otherwise
  // the log shares the 1 GiB limit of an unwindowed VCD.
  access_log_ = std::make_unique<AccessLog>(access_file_.stream(), options_.log_access_units,
                                            options_.log_access_window,
                                            options_.log_access_window_given ? 0 : kMaxUnwindowedVcdBytes);
  // The lambda holds the backend by reference, so it may be called only while that backend lives.
  access_log_->set_site([&cpu](const RegisterAccess& a) { return cpu.access_site(a.addr, a.caller); });
  board_.observe_accesses(access_log_.get());
}

// A window that cannot be opened leaves a note in the summary and no entry in failures_, so the
// run goes on and its exit status is unaffected.
void Session::start_watchers() {
  const WatchOptions& w = options_.watch;
  if (w.window) {
    std::string error;
    if (const Glass* glass = screens_.glass()) {
      window_ = LiveWindow::open(board_, *glass, w, program_ + " (virtual board)", out_dir_, error);
      if (window_) window_->start();
      else watch_notes_ += "  window: " + error + "\n";
    } else {
      watch_notes_ += "  window: no glass on this program (its show is led.csv / led.png)\n";
    }
  }
  if (progress_wanted()) {
    const unsigned passes = options_.passes.value_or(1);
    progress_ = std::make_unique<ProgressLine>(board_, program_, [this, passes] {
      // passes() counts finished passes, so the one under way is one more: with none done of
      // three, the line reads "pass 1 of 3".
      if (pass_mode()) return "pass " + std::to_string(led_.passes() + 1) + " of " + std::to_string(passes);
      char buf[48];
      // The fallback has to agree with the 3 s that attach_to_board() sets as the end of such a
      // run.
      std::snprintf(buf, sizeof buf, "target %.1f s", options_.seconds.value_or(3.0));
      return std::string(buf);
    });
    progress_->start();
  }
}

void Session::finish_watchers() {
  if (progress_) progress_->finish();
  if (window_) {
    window_->finish();
    if (!window_->saved().empty()) watch_notes_ += "  window saved: " + window_->saved() + "\n";
  }
  const std::string& file = options_.watch.record_file;
  // recording_ exists only when start_screens() found a glass. A --record without one ends as a
  // note, not as a failure.
  if (recording_) {
    if (std::string e = recording_->finish(file, epoch_ + board_.now()); !e.empty()) failed("--record " + e);
    else watch_notes_ += "  recording: " + file + " (" + std::to_string(recording_->frames()) + " frames)\n";
  } else if (!file.empty()) {
    watch_notes_ += "  recording: none (no glass on this program; its show is led.csv / led.png)\n";
  }
}

// Screens go to disk as they are captured, and into the storyboard's sheet.
void Session::start_screens() {
  const Glass* glass = screens_.glass();
  if (!glass) return;
  if (std::string e = out_.make_subdir("screens"); !e.empty()) failed(e);
  // At least 1, because the sink below treats a scale of 1 as the case without a second, enlarged
  // picture.
  const int scale = std::max(1, glass->readable_scale());
  // The sheets are drawn and written by the picture writer, as the screens come.
  storyboard_ = std::make_unique<StoryboardPager>(
      scale,
      [this](std::size_t sheet) -> StoryboardPager::Writer {
        // Naming and recording the sheet happen here, apart from the writing. The writer returned
        // below runs later through pictures_, so it carries its path by value and touches nothing
        // of the session.
        const std::string relative = storyboard_name(sheet);
        out_.record(relative);
        return [path = (out_.path() / relative).string()](const Image& img) {
          std::string error;
          write_png(path, img, &error);
          return error;
        };
      },
      [this](StoryboardPager::Task task) { pictures_.run(std::move(task)); });
  // Called for each captured screen. The sink reads recording_, expect_ and window_ at the time of
  // the call, so it may be set before recording_ and window_ are made, as long as no screen is
  // captured in between.
  screens_.set_sink([this, scale](const Screen& s, std::size_t index) {
    const std::string name = "screens/" + screen_name(index, s.t);
    write_picture(name + ".png", s.image);
    storyboard_->add(s);
    const std::string scaled_name = name + "@" + std::to_string(scale) + "x.png";
    if (!recording_) {
      if (scale > 1) write_picture(scaled_name, s.image, scale);  // scaled by the writer
    } else if (scale == 1) {
      recording_->add(s.t, s.image);
    } else {
      // The recording needs the enlarged image at once, so it is scaled here and then given to the
      // picture writer as it is. Without a recording the scaling is left to the writer.
      Image scaled = scale_image(s.image, scale);
      recording_->add(s.t, scaled);
      write_picture(scaled_name, std::move(scaled));
    }
    if (expect_) expect_->screen(s.image, index, screen_name(index, s.t));
    if (window_) window_->screen_captured();
  });
  if (!options_.watch.record_file.empty()) recording_ = std::make_unique<Recording>();
}

// Every millisecond of virtual time: the console input topped up, the live
// console passed on both ways, the wall limit and the size of an unwindowed
// VCD looked at.
void Session::tick() {
  // The first call comes from attach_to_board(); each call then books the next one at the end.
  // power_off_now() does not skip the rest of the function, so the tick is booked again even when
  // the run is about to end.
  console_.top_up(board_);
  live_console_.pump(board_);
  if (take_stop_signal()) board_.power_off_now();
  // While the debugger holds the target, held_since_ is set and the limit is not looked at.
  // limit_reached_ lets the message be made once, so that it keeps the first wording.
  if (!held_since_ && std::chrono::steady_clock::now() >= wall_deadline_ && !limit_reached_) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "stopped at the wall-time limit of %g s before the run ended",
                  options_.max_wall_seconds);
    ending_ = buf;
    limit_reached_ = true;
    board_.power_off_now();
  }
  // The firmware runs on after the cut, but the entry in failures_ makes the run fail. A span
  // given by the user lifts the size limit.
  if (vcd_ && !vcd_cut_ && !options_.vcd_window_given && vcd_file_.bytes() > kMaxUnwindowedVcdBytes) {
    vcd_->finish(board_.now());
    vcd_cut_ = true;
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s: stopped at %llu MiB at %.3f s; choose a span with --vcd-window FROM_MS:TO_MS",
                  options_.vcd_file.c_str(), static_cast<unsigned long long>(kMaxUnwindowedVcdBytes >> 20),
                  static_cast<double>(board_.now()) / static_cast<double>(kTicksPerSecond));
    failed(buf);
  }
  // On its own schedule, as an observer: it never ends an idle jump, so
  // that its phase cannot leak into the firmware's timing.
  next_tick_ += kTicksPerMs;
  board_.watch(std::max(next_tick_, board_.now()), [this] { tick(); });
}

// Called after the CPU has stopped. The order matters: whatever still adds pictures or records a
// name has to come before pictures_.finish() and out_.close().
void Session::write_outputs() {
  write_text("led.csv", led_csv(led_changes()));
  write_picture("led.png", led_picture(led_.changes(), epoch_ + board_.now()));
  const auto& console = board_.console_output();
  write_text("console.txt", std::string(console.begin(), console.end()));
  // The storyboard passes its sheets to pictures_ as tasks, so it is finished first. Only then
  // does pictures_.finish() collect the errors of the whole run's pictures.
  if (storyboard_) storyboard_->finish();
  for (std::string& e : pictures_.finish()) failed(std::move(e));
  if (trace_) {
    // The writer's remaining lines have to reach the file before it closes. The error is read
    // after close(), so that one from the closing counts too.
    trace_->flush_all();
    trace_file_.close();
    failed(trace_file_.error());
  }
  if (vcd_) {
    // The VCD writer leaves the wire before it is finished, so that no frame arrives after its
    // end.
    board_.observe_spi2_wire(nullptr);
    vcd_->finish(board_.now());
  }
  if (vcd_file_.is_open()) {
    vcd_file_.close();
    failed(vcd_file_.error());
  }
  if (access_log_) {
    // The log leaves the board before its file closes, so that no later access is written to a
    // closed stream.
    board_.observe_accesses(nullptr);
    access_file_.close();
    failed(access_file_.error());
    if (access_log_->cut_short()) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "access.txt: stopped at %llu MiB at %.3f s; choose a span with --log-access-window",
                    static_cast<unsigned long long>(kMaxUnwindowedVcdBytes >> 20),
                    static_cast<double>(access_log_->cut_at()) / static_cast<double>(kTicksPerSecond));
      failed(buf);
    }
  }
  failed(out_.close());
}

std::string Session::summary_line(double wall, bool firmware) const {
  // Virtual time includes the spans before debugger resets. With 6 s virtual in 2 s wall the line
  // says 3.0x; a wall time of 0 gives 0.0 instead of a division by zero.
  const double virt = static_cast<double>(epoch_ + board_.now()) / static_cast<double>(kTicksPerSecond);
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s: %.3f s virtual in %.3f s wall (%.1fx real time); ", program_.c_str(), virt, wall,
                wall > 0 ? virt / wall : 0.0);
  std::string line = buf;
  if (firmware) {
    std::snprintf(buf, sizeof buf, "%zu LED changes, %u passes; ", led_.changes().size(), led_.passes());
    line += buf;
  }
  return line + ending_;
}

namespace {
std::string size_text(std::uint64_t bytes) {
  // Small files are given exactly, larger ones in decimal megabytes: 9,999 stays "9999 bytes" and
  // 2,500,000 becomes "2.5 MB". The size limits above are in MiB.
  char buf[40];
  if (bytes < 10'000) std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
  else std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return buf;
}
}  // namespace

// Follows the order of a chip's reset: vectors first, then system_init, then main, so that a
// handler can be found as soon as the firmware enables an interrupt. PowerOff unwinds the
// firmware's stack up to here. Its empty ending leaves it to Session::run to say why the run
// stopped.
CpuBackend::Result NativeBackend::run() {
  try {
    board_.load_vectors(fw_.vectors, fw_.vector_count);
    fw_.system_init();
    fw_.main();
    return {"firmware main returned"};
  } catch (const PowerOff&) {
    return {};
  } catch (const ResetRequested&) {
    return {"reset requested by the firmware"};
  }
}

std::string NativeBackend::access_site(std::uint32_t, const void* caller) {
  const std::string name = host_accessor_caller(caller);
  // A caller without a name stays an empty string, without the "host " prefix.
  return name.empty() ? name : "host " + name;
}

int Session::run(const FirmwareEntry& fw) {
  NativeBackend native(board_, fw);
  return run(native);
}

// Options whose meaning depends on the module's glass, known once it is wired.
std::string Session::check_glass_options() const {
  const Glass* glass = screens_.glass();
  if (options_.watch.theme_given && !(glass && glass->monochrome()))
    return "--theme colours the pixels of a mono OLED; " + program_ + " has " +
           (glass ? "a colour panel" : "no glass");
  return {};
}

namespace {
// Stop: --seconds, else --passes, else one pass of a show (3 s for a
// program without a display, whose LED alone is the show).
constexpr double kPassModeLimit = 600;  // virtual seconds per pass before giving up
}  // namespace

void Session::attach_to_board() {
  start_recorders();
  if (access_log_) board_.observe_accesses(access_log_.get());  // a power-on reset made a new board inside
  // --seconds wins over passes. In pass mode both limits are set and the first one reached ends
  // the run: 3 passes get at most 1800 virtual seconds, so a show that stops toggling the LED
  // still ends.
  const unsigned wanted = options_.passes.value_or(1);
  // Each power-on (a debugger's reset too) runs as a run from the start
  // would, on the board's clock that starts again at 0.
  const auto end_at = [this](double seconds) {
    board_.power_off_at(static_cast<Ticks>(seconds * static_cast<double>(kTicksPerSecond)));
  };
  if (options_.seconds) {
    end_at(*options_.seconds);
  } else if (pass_mode()) {
    led_.stop_after_passes(wanted);
    end_at(kPassModeLimit * wanted);
  } else {
    end_at(3);
  }
  // Starts the chain of ticks for this power-on, and serves the consoles once before the firmware
  // runs.
  tick();
}

// The first SIGINT or SIGTERM: the run ends here, and says so.
bool Session::take_stop_signal() {
  // Returns true once per run. Later signals are ignored, so ending_ and the exit status keep the
  // first signal and its time.
  const int signal = stop_signal();
  if (signal == 0 || interrupted_by_ != 0) return false;
  interrupted_by_ = signal;
  ending_ = "interrupted at " + std::to_string((epoch_ + board_.now()) / kTicksPerMs) + " ms by " +
            stop_signal_name(signal);
  return true;
}

// Setup, run, then outputs and report. A refusal during setup returns kExitUsage before the CPU
// starts. The module has to be wired by now, because the glass decides the option checks, the pass
// mode and the capture of screens.
int Session::run(CpuBackend& cpu) {
  // The module is wired: the glass is known. Only now is anything created.
  std::string setup_error = check_glass_options();
  if (setup_error.empty()) setup_error = prepare();
  if (!setup_error.empty()) {
    std::cerr << program_ << ": " << setup_error << "\n";
    return kExitUsage;
  }
  if (expect_) {
    if (std::string e = expect_->start(screens_.glass() != nullptr); !e.empty()) {
      std::cerr << program_ << ": " << e << "\n";
      return kExitUsage;
    }
    // Pictures made by the expectations take the session's own path, so that they are recorded
    // with the other outputs and their errors are collected too.
    expect_->set_picture_writer([this](const std::string& relative, const Image& image) {
      write_picture(relative, image);
      return relative;
    });
  }
  start_access_log(cpu);
  start_screens();
  const unsigned wanted = options_.passes.value_or(1);
  start_watchers();
  // Taken after the setup, so that neither the limit nor the reported wall time includes opening
  // files and windows.
  const auto t0 = std::chrono::steady_clock::now();
  wall_deadline_ = t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(options_.max_wall_seconds));
  // A watched run takes the time its watcher gives it (pauses, slow speeds).
  if (window_) wall_deadline_ = std::chrono::steady_clock::time_point::max();
  attach_to_board();
  const CpuBackend::Result result = cpu.run();
  // A signal that came while nothing ran (a debugger's wait for its client).
  take_stop_signal();
  // The first cause that applies names the ending: a signal, the backend's own words, a closed
  // window, the expectations, then too few passes. If none applies, ending_ keeps its default or
  // the wall limit's message from tick().
  if (interrupted_by_ != 0) {
    // ending_ says when
  } else if (!result.ending.empty()) {
    ending_ = result.ending;
  } else if (window_ && window_->closed_by_user()) {
    ending_ = "window closed";
  } else if (expect_ && !expect_->ending().empty()) {
    ending_ = expect_->ending();
  } else if (pass_mode() && led_.passes() < wanted && !limit_reached_) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "stopped at the virtual-time limit of %g s with %u of %u passes done",
                  kPassModeLimit * wanted, led_.passes(), wanted);
    ending_ = buf;
    limit_reached_ = true;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Comes before write_outputs(), because a screen delivered this late still goes through the sink
  // to the storyboard and the picture writer, which are finished there.
  screens_.finish();
  live_console_.finish(board_);
  write_outputs();
  if (!console_.error().empty()) failed(console_.error());
  finish_watchers();
  std::cout << summary_line(wall, cpu.runs_firmware()) << "\n";
  if (const Glass* g = screens_.glass(); g && screens_.count() > 0)
    std::cout << "  screens: " << screens_.count() << " in " << out_dir_ << "/screens (" << g->width() << "x"
              << g->height() << "), storyboard in " << storyboard_->sheets() << " sheet(s)\n";
  if (cpu.runs_firmware()) {
    char board_line[200];
    std::snprintf(board_line, sizeof board_line,
                  "  board: %.2f M register accesses, %llu SPI2 frames, %zu console bytes sent, interrupt nesting up to %d",
                  static_cast<double>(board_.register_accesses()) / 1e6,
                  static_cast<unsigned long long>(board_.spi2_frames()), board_.console_output().size(),
                  board_.deepest_nesting());
    std::cout << board_line << "\n";
  }
  if (console_.is_open())
    std::cout << "  console in: " << console_.bytes_fed() << " bytes from " << options_.console_in
              << (console_.at_end() ? " (all of it)" : "") << "\n";
  if (live_console_.is_open()) std::cout << "  " << live_console_.summary() << "\n";
  if (trace_)
    std::cout << "  trace: " << options_.trace_file << ", " << trace_->lines() << " lines, "
              << size_text(trace_file_.bytes()) << "\n";
  if (vcd_)
    std::cout << "  vcd: " << options_.vcd_file << ", " << size_text(vcd_file_.bytes()) << (vcd_cut_ ? " (cut short)" : "")
              << "\n";
  if (access_log_)
    std::cout << "  access log: " << out_dir_ << "/access.txt, " << access_log_->lines() << " lines, "
              << size_text(access_file_.bytes()) << (access_log_->cut_short() ? " (cut short)" : "") << "\n";
  if (multiple_glasses_) std::cout << "  note: more than one glass registered; only the first is captured\n";
  for (const auto& line : resets_) std::cout << "  " << line << "\n";
  if (held_.count() > 0) {
    char held[120];
    std::snprintf(held, sizeof held, "  debugger: held the target for %.3f s of the wall time (not counted toward the limit)",
                  std::chrono::duration<double>(held_).count());
    std::cout << held << "\n";
  }
  // The modules' lines are produced by calls made now, so they describe the state after the run.
  for (const auto& line : summaries_) std::cout << "  " << line() << "\n";
  for (const auto& line : cpu.summary()) std::cout << "  " << line << "\n";
  for (const auto& d : board_.diagnostics_summary()) std::cout << "  diagnostic " << d << "\n";
  std::cout << watch_notes_;
  // Standard output is flushed before the errors go to stderr, so that the summary comes first
  // when both reach the same terminal.
  std::cout.flush();
  for (const auto& f : failures_) std::cerr << program_ << ": " << f << "\n";
  if (limit_reached_) std::cerr << program_ << ": " << ending_ << "; the outputs hold what was done\n";
  if (result.failed) std::cerr << program_ << ": " << result.ending << "\n";
  if (interrupted_by_ != 0) std::cerr << program_ << ": " << ending_ << "; the outputs hold what was done\n";
  // A signal takes precedence and follows the shell's convention: SIGINT, number 2, gives 130.
  // Otherwise one failure, a reached limit or a failed backend is enough for kExitRunFailed.
  const int status = interrupted_by_ != 0                                   ? 128 + interrupted_by_
                     : failures_.empty() && !limit_reached_ && !result.failed ? kExitDone
                                                                               : kExitRunFailed;
  if (!expect_) return status;
  // An interrupted or failed run keeps its own status; the report still says
  // what the expectations saw up to there.
  std::string run_error = !failures_.empty() ? failures_.front() : status != kExitDone ? ending_ : "";
  // The expectations have the last word on the exit code and get the run's status to decide with.
  // The error they report is the first failure, or the ending when the run failed without one.
  return expect_->finish(led_changes(), program_, run_error, wall, status);
}

std::vector<LedChange> Session::led_changes() const {
  std::vector<LedChange> out;
  out.reserve(led_.changes().size());
  for (const auto& c : led_.changes()) out.push_back({ticks_to_ns(c.t), c.level});
  return out;
}

namespace {
// The folder the program runs from (build/host).
fs::path program_dir() {
  // The link names the running binary whatever the current directory is. If it cannot be read, the
  // usual build path, relative to the current directory, stands in.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path("build/host") : exe.parent_path();
}

// The board image of a program: build/firmware/<program>.elf, beside the
// host build (build/host/<program>) that runs it.
std::string default_image(const std::string& program) {
  // From build/host/demo the path goes up to build and down to build/firmware/demo.elf.
  return (program_dir().parent_path() / "firmware" / (program + ".elf")).string();
}

// The wall limit is looked at every millisecond of virtual time; firmware
// that stops touching registers stops virtual time too, and this ends it.
void wall_limit_overrun(int) {
  // Runs as a signal handler that may interrupt the firmware anywhere, so it keeps to write() and
  // _exit(), which are async-signal-safe. _exit() runs no destructors and flushes no streams,
  // hence no outputs. The length leaves out the terminating zero.
  static const char kMsg[] =
      "virtual board: wall-time limit passed long ago and the firmware makes no register accesses; "
      "stopped without writing the outputs\n";
  [[maybe_unused]] const auto n = ::write(2, kMsg, sizeof kMsg - 1);
  _exit(kExitRunFailed);
}
}  // namespace

int run_program(int argc, char** argv, const FirmwareEntry& fw, WireModule wire) {
  // Pictures of a megabyte or more (storyboard sheets, the encoder's
  // worst-case buffers, mostly never touched) get pages of their own, given
  // back when freed. Left to itself, the allocator raises this threshold
  // after the first such free and serves later ones from memory a previous
  // picture touched, so that peak memory would depend on the run's length.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  const std::string program = fs::path(argc > 0 ? argv[0] : "program").filename().string();
  std::string error;
  auto options = parse_options(argc, argv, error);
  if (!options) {
    std::cerr << program << ": " << error << " (" << program << " --help for the usage)\n";
    return kExitUsage;
  }
  if (options->help) {
    std::cout << usage(program) << "\nThe chip's register description for a debugger (svdFile): "
              << (program_dir() / "STM32H743.svd").string() << "\n";
    return kExitDone;
  }
  // The image is a file the run reads, checked with the others (Session).
  if (options->elf && options->elf_file.empty()) options->elf_file = default_image(program);
  catch_stop_signals();
  // Replay and compare return from here, before the alarm below is set, so it does not apply to
  // them.
  if (!options->replay_file.empty()) return run_replay(*options, program, wire);
  if (!options->compare_file.empty()) return run_compare(*options, program, fw, wire);
  // The handler is installed before the alarm is armed, since an unhandled SIGALRM would kill the
  // process without a message. A limit of 60 s sets the alarm to 90 s; it takes whole seconds, so
  // a fraction is dropped.
  std::signal(SIGALRM, wall_limit_overrun);
  // A watched run takes the time its watcher gives it (pauses, slow speeds).
  if (!options->watch.window) alarm(static_cast<unsigned>(options->max_wall_seconds + kWallGraceSeconds));
  // The order of the declarations matters: the session refers to the board, and the backend to
  // both. Being destroyed in reverse, the backend goes first and the board last.
  Board board;
  board.set_exact_polling(options->exact_polling);
  Session session(board, *options, program);
  // Before the image is read, so that a path the run must not touch is
  // refused first, whatever else is wrong (the run checks again, cheaply).
  if (std::string e = session.check_paths(); !e.empty()) {
    std::cerr << program << ": " << e << "\n";
    return kExitUsage;
  }
  session.wire(wire);
  // The board image is read before the session touches any output: an
  // unusable image is a bad command line, and the last run's files stay.
  std::unique_ptr<CpuBackend> cpu;
  if (options->elf) {
    std::string image = options->elf_file;
    if (image.empty()) image = default_image(program);
    using MakeArmBackend = std::unique_ptr<CpuBackend>(Board&, const std::string&, const cpu::ArmOptions&);
    // The ARM backend is looked up in a shared library while the program runs, so a native run
    // does not need it. The cast is unchecked: the type above has to match the function the
    // library exports.
    auto* make = reinterpret_cast<MakeArmBackend*>(loadable_symbol("vboard_arm.so", "vboard_arm_backend", error));
    if (!make) {
      std::cerr << program << ": " << error << "\n";
      return kExitRunFailed;
    }
    try {
      // An unusable image or debugger port counts as a wrong command line and gives kExitUsage;
      // other exceptions give kExitRunFailed. Call stacks are asked for only when there is an
      // access log to use them.
      cpu = make(board, image, cpu::ArmOptions{.profile_file = options->profile_file,
                                               .profile_folded_file = options->profile_folded_file,
                                               .call_stacks = !options->log_access_units.empty(),
                                               .gdb_port = options->gdb_port,
                                               .host = &session});
    } catch (const cpu::ImageError& e) {
      std::cerr << program << ": --elf " << e.what() << "\n";
      return kExitUsage;
    } catch (const cpu::GdbPortUnavailable& e) {
      std::cerr << program << ": --gdb " << *options->gdb_port << ": " << e.what() << "\n";
      return kExitUsage;
    } catch (const std::exception& e) {
      std::cerr << program << ": " << e.what() << "\n";
      return kExitRunFailed;
    }
  }
  if (!cpu) cpu = std::make_unique<NativeBackend>(board, fw);
  const int rc = session.run(*cpu);
  // The run has ended and its outputs are written, so the alarm is cancelled before it can cut off
  // the teardown and replace the exit code.
  alarm(0);
  return rc;
}

}  // namespace vboard

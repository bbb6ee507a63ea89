#include "session.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "arm_backend.h"
#include "loadable.h"
#include "png_file.h"
#include "recorder.h"
#include "replay.h"
#include "compare.h"

namespace vboard {
namespace fs = std::filesystem;

void LedRecorder::on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) {
  if (port != kLedPin.port || ((before ^ after) & kLedPin.mask()) == 0) return;
  const bool level = after & kLedPin.mask();
  changes_.push_back({t, level});
  if (!lit_once_) {
    lit_once_ = level;
    return;
  }
  if (board_.active_exception() != 0) return;  // a toggle from an interrupt is no pass
  ++passes_;
  if (stop_after_ != 0 && passes_ >= stop_after_) board_.power_off_now();
}

Image led_picture(const std::vector<LedRecorder::Change>& changes, Ticks end) {
  constexpr int kW = 1000, kH = 90, kLeft = 10, kRight = 10, kHigh = 14, kLow = 54, kAxis = 64;
  constexpr Rgb kBg{255, 255, 255}, kTrace{0, 140, 60}, kGrid{200, 200, 200}, kText{60, 60, 60};
  Image img(kW, kH, kBg);
  const Ticks span = std::max<Ticks>(end, 1);
  const auto x_of = [&](Ticks t) {
    return kLeft + static_cast<int>(static_cast<double>(t) / static_cast<double>(span) * (kW - kLeft - kRight - 1));
  };
  // Second marks with their numbers (every second, or fewer on long runs).
  const Ticks secs = end / kTicksPerSecond;
  const Ticks step = std::max<Ticks>(1, secs / 10);
  for (Ticks s = 0; s <= secs; s += step) {
    const int x = x_of(s * kTicksPerSecond);
    for (int y = kHigh - 4; y < kAxis; ++y) img.at(x, y) = kGrid;
    const std::string label = std::to_string(s) + "s";
    draw_text(img, std::min(x + 2, kW - text_width(label, 2) - 1), kAxis + 6, label, kText, 2);
  }
  bool level = false;
  int x = kLeft;
  const auto hline = [&](int x0, int x1, bool lvl) {
    for (int i = x0; i <= x1; ++i) img.at(i, lvl ? kHigh : kLow) = kTrace;
  };
  for (const auto& c : changes) {
    const int nx = x_of(c.t);
    hline(x, nx, level);
    for (int y = kHigh; y <= kLow; ++y) img.at(nx, y) = kTrace;
    level = c.level;
    x = nx;
  }
  hline(x, x_of(end), level);
  return img;
}

Session::Session(Board& board, RunOptions options, std::string program)
    : board_(board), options_(std::move(options)), program_(std::move(program)), led_(board), screens_(board) {
  out_dir_ = options_.out_dir.empty() ? "out/" + program_ : options_.out_dir;
  setup_error_ = prepare();
}

Session::~Session() = default;

// An output named by an option must not be one of the run's own files.
std::string Session::check_not_an_output(const std::string& path, const char* option) const {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  const fs::path out = fs::weakly_canonical(fs::absolute(out_dir_, ec), ec);
  const std::string name = p.filename().string();
  const bool own = (p.parent_path() == out && (name == "led.csv" || name == "led.png" || name == "console.txt" ||
                                               name == kManifestName || name.starts_with("storyboard"))) ||
                   p.parent_path() == out / "screens" || p == out;
  return own ? std::string(option) + " " + path + ": that is one of the run's own outputs in " + out_dir_ : "";
}

namespace {
// Without creating anything: can `path` be created or replaced as a file?
std::string check_file_writable(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path.string() + ": is a directory";
  if (fs::exists(path, ec)) {
    if (::access(path.c_str(), W_OK) != 0) return path.string() + ": not writable: " + std::strerror(errno);
    return {};
  }
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::is_directory(parent, ec)) return path.string() + ": cannot create: no directory " + parent.string();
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
std::string Session::prepare() {
  for (const auto& [path, option] : {std::pair{&options_.trace_file, "--trace"}, {&options_.vcd_file, "--vcd"}}) {
    if (path->empty()) continue;
    if (std::string e = check_not_an_output(*path, option); !e.empty()) return e;
    if (std::string e = check_file_writable(*path); !e.empty()) return std::string(option) + " " + e;
  }
  if (std::string e = check_dir_usable(out_dir_); !e.empty()) return "--out " + e;
  if (!options_.console_in.empty())
    if (std::string e = console_.open(options_.console_in); !e.empty()) return "--console-in " + e;
  if (std::string e = out_.prepare(out_dir_); !e.empty()) return "--out " + e;
  if (!options_.trace_file.empty()) {
    if (!trace_file_.open(options_.trace_file)) return "--trace " + trace_file_.error();
    trace_ = std::make_unique<TraceWriter>(trace_file_.stream(), options_.trace_window);
  }
  if (!options_.vcd_file.empty() && !vcd_file_.open(options_.vcd_file)) return "--vcd " + vcd_file_.error();
  return {};
}

void Session::add_glass(const Glass* glass) {
  if (screens_.glass()) multiple_glasses_ = true;
  else screens_.set_glass(glass);
}

void Session::link_activity(Ticks t) { screens_.activity(t); }

FrameTrace& Session::trace() {
  if (trace_) return *trace_;
  return null_trace_;
}

void Session::set_vcd_pins(std::vector<Pin> pins) { module_vcd_pins_ = std::move(pins); }
void Session::add_summary(std::function<std::string()> line) { summaries_.push_back(std::move(line)); }

void Session::failed(std::string what) {
  if (!what.empty()) failures_.push_back(std::move(what));
}

void Session::write_picture(const std::string& relative, const Image& image) {
  out_.record(relative);
  std::string error;
  if (!write_png((out_.path() / relative).string(), image, &error)) failed(error);
}

void Session::write_text(const std::string& relative, const std::string& text) {
  out_.record(relative);
  failed(write_whole_file((out_.path() / relative).string(), text));
}

void Session::start_recorders() {
  board_.observe_port(kLedPin.port, &led_);
  if (vcd_file_.is_open()) {
    std::vector<Pin> pins = options_.vcd_pins;
    if (pins.empty()) pins = module_vcd_pins_;
    if (pins.empty()) pins = {kLedPin};
    vcd_ = std::make_unique<VcdWriter>(vcd_file_.stream(), pins, options_.vcd_window, board_);
    std::vector<Port> ports;
    for (const Pin& p : pins)
      if (std::find(ports.begin(), ports.end(), p.port) == ports.end()) ports.push_back(p.port);
    for (Port port : ports) board_.observe_port(port, vcd_.get());
    board_.observe_spi2_wire(vcd_.get());
  }
}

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
    const bool pass_mode = !options_.seconds && (options_.passes || screens_.glass());
    progress_ = std::make_unique<ProgressLine>(board_, program_, [this, passes, pass_mode] {
      if (pass_mode) return "pass " + std::to_string(led_.passes() + 1) + " of " + std::to_string(passes);
      char buf[48];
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
  if (recording_) {
    if (std::string e = recording_->finish(file, board_.now()); !e.empty()) failed("--record " + file + ": " + e);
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
  const int scale = std::max(1, glass->readable_scale());
  storyboard_ = std::make_unique<StoryboardPager>(
      scale, [this](std::size_t sheet, const Image& img) { write_picture(storyboard_name(sheet), img); });
  screens_.set_sink([this, scale](const Screen& s, std::size_t index) {
    const std::string name = "screens/" + screen_name(index, s.t);
    write_picture(name + ".png", s.image);
    if (scale > 1) write_picture(name + "@" + std::to_string(scale) + "x.png", scale_image(s.image, scale));
    storyboard_->add(s);
    if (recording_) recording_->add(s);
  });
  if (!options_.watch.record_file.empty()) recording_ = std::make_unique<Recording>(scale);
}

// Every millisecond of virtual time: the console input topped up, the wall
// limit and the size of an unwindowed VCD looked at.
void Session::tick() {
  console_.top_up(board_);
  if (std::chrono::steady_clock::now() >= wall_deadline_ && !limit_reached_) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "stopped at the wall-time limit of %g s before the run ended",
                  options_.max_wall_seconds);
    ending_ = buf;
    limit_reached_ = true;
    board_.power_off_now();
  }
  if (vcd_ && !vcd_cut_ && !options_.vcd_window_given && vcd_file_.bytes() > kMaxUnwindowedVcdBytes) {
    vcd_->finish(board_.now());
    vcd_cut_ = true;
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s: stopped at %llu MiB at %.3f s; choose a span with --vcd-window FROM_MS:TO_MS",
                  options_.vcd_file.c_str(), static_cast<unsigned long long>(kMaxUnwindowedVcdBytes >> 20),
                  static_cast<double>(board_.now()) / static_cast<double>(kTicksPerSecond));
    failed(buf);
  }
  board_.schedule(board_.now() + kTicksPerMs, [this] { tick(); });
}

void Session::write_outputs() {
  std::string csv = "t_ns,level\n";
  for (const auto& c : led_.changes()) csv += std::to_string(ticks_to_ns(c.t)) + "," + (c.level ? "1" : "0") + "\n";
  write_text("led.csv", csv);
  write_picture("led.png", led_picture(led_.changes(), board_.now()));
  const auto& console = board_.console_output();
  write_text("console.txt", std::string(console.begin(), console.end()));
  if (storyboard_) storyboard_->finish();
  if (trace_) {
    trace_->flush_all();
    trace_file_.close();
    failed(trace_file_.error());
  }
  if (vcd_) {
    board_.observe_spi2_wire(nullptr);
    vcd_->finish(board_.now());
  }
  if (vcd_file_.is_open()) {
    vcd_file_.close();
    failed(vcd_file_.error());
  }
  failed(out_.close());
}

std::string Session::summary_line(double wall) const {
  const double virt = static_cast<double>(board_.now()) / static_cast<double>(kTicksPerSecond);
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s: %.3f s virtual in %.3f s wall (%.1fx real time); %zu LED changes, %u passes; %s",
                program_.c_str(), virt, wall, wall > 0 ? virt / wall : 0.0, led_.changes().size(), led_.passes(),
                ending_.c_str());
  return buf;
}

namespace {
std::string size_text(std::uint64_t bytes) {
  char buf[40];
  if (bytes < 10'000) std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
  else std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return buf;
}
}  // namespace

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

int Session::run(const FirmwareEntry& fw) {
  NativeBackend native(board_, fw);
  return run(native);
}

int Session::run(CpuBackend& cpu) {
  if (!setup_error_.empty()) {
    std::cerr << program_ << ": " << setup_error_ << "\n";
    return kExitUsage;
  }
  start_recorders();
  start_screens();
  const bool has_glass = screens_.glass() != nullptr;
  // Stop: --seconds, else --passes, else one pass of a show (3 s for a
  // program without a display, whose LED alone is the show).
  constexpr double kPassModeLimit = 600;  // virtual seconds per pass before giving up
  const bool pass_mode = !options_.seconds && (options_.passes || has_glass);
  const unsigned wanted = options_.passes.value_or(1);
  if (options_.seconds) {
    board_.power_off_at(static_cast<Ticks>(*options_.seconds * static_cast<double>(kTicksPerSecond)));
  } else if (pass_mode) {
    led_.stop_after_passes(wanted);
    board_.power_off_at(static_cast<Ticks>(kPassModeLimit * wanted * static_cast<double>(kTicksPerSecond)));
  } else {
    board_.power_off_at(3 * kTicksPerSecond);
  }
  start_watchers();
  const auto t0 = std::chrono::steady_clock::now();
  wall_deadline_ = t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(options_.max_wall_seconds));
  // A watched run takes the time its watcher gives it (pauses, slow speeds).
  if (window_) wall_deadline_ = std::chrono::steady_clock::time_point::max();
  tick();
  const CpuBackend::Result result = cpu.run();
  if (!result.ending.empty()) {
    ending_ = result.ending;
  } else if (window_ && window_->closed_by_user()) {
    ending_ = "window closed";
  } else if (pass_mode && led_.passes() < wanted && !limit_reached_) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "stopped at the virtual-time limit of %g s with %u of %u passes done",
                  kPassModeLimit * wanted, led_.passes(), wanted);
    ending_ = buf;
    limit_reached_ = true;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  screens_.finish();
  write_outputs();
  if (!console_.error().empty()) failed(console_.error());
  finish_watchers();
  std::cout << summary_line(wall) << "\n";
  if (const Glass* g = screens_.glass(); g && screens_.count() > 0)
    std::cout << "  screens: " << screens_.count() << " in " << out_dir_ << "/screens (" << g->width() << "x"
              << g->height() << "), storyboard in " << storyboard_->sheets() << " sheet(s)\n";
  char board_line[200];
  std::snprintf(board_line, sizeof board_line,
                "  board: %.2f M register accesses, %llu SPI2 frames, %zu console bytes sent, interrupt nesting up to %d",
                static_cast<double>(board_.register_accesses()) / 1e6,
                static_cast<unsigned long long>(board_.spi2_frames()), board_.console_output().size(),
                board_.deepest_nesting());
  std::cout << board_line << "\n";
  if (console_.is_open())
    std::cout << "  console in: " << console_.bytes_fed() << " bytes from " << options_.console_in
              << (console_.at_end() ? " (all of it)" : "") << "\n";
  if (trace_)
    std::cout << "  trace: " << options_.trace_file << ", " << trace_->lines() << " lines, "
              << size_text(trace_file_.bytes()) << "\n";
  if (vcd_)
    std::cout << "  vcd: " << options_.vcd_file << ", " << size_text(vcd_file_.bytes()) << (vcd_cut_ ? " (cut short)" : "")
              << "\n";
  if (multiple_glasses_) std::cout << "  note: more than one glass registered; only the first is captured\n";
  for (const auto& line : summaries_) std::cout << "  " << line() << "\n";
  for (const auto& line : cpu.summary()) std::cout << "  " << line << "\n";
  for (const auto& d : board_.diagnostics_summary()) std::cout << "  diagnostic " << d << "\n";
  std::cout << watch_notes_;
  std::cout.flush();
  for (const auto& f : failures_) std::cerr << program_ << ": " << f << "\n";
  if (limit_reached_) std::cerr << program_ << ": " << ending_ << "; the outputs hold what was done\n";
  if (result.failed) std::cerr << program_ << ": " << result.ending << "\n";
  return failures_.empty() && !limit_reached_ && !result.failed ? kExitDone : kExitRunFailed;
}

namespace {
// The board image of a program: build/firmware/<program>.elf, beside the
// host build (build/host/<program>) that runs it.
std::string default_image(const std::string& program) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const fs::path dir = ec ? fs::path("build/host") : exe.parent_path();
  return (dir.parent_path() / "firmware" / (program + ".elf")).string();
}

// The wall limit is looked at every millisecond of virtual time; firmware
// that stops touching registers stops virtual time too, and this ends it.
void wall_limit_overrun(int) {
  static const char kMsg[] =
      "virtual board: wall-time limit passed long ago and the firmware makes no register accesses; "
      "stopped without writing the outputs\n";
  [[maybe_unused]] const auto n = ::write(2, kMsg, sizeof kMsg - 1);
  _exit(kExitRunFailed);
}
}  // namespace

int run_program(int argc, char** argv, const FirmwareEntry& fw, WireModule wire) {
  const std::string program = fs::path(argc > 0 ? argv[0] : "program").filename().string();
  std::string error;
  const auto options = parse_options(argc, argv, error);
  if (!options) {
    std::cerr << program << ": " << error << " (" << program << " --help for the usage)\n";
    return kExitUsage;
  }
  if (options->help) {
    std::cout << usage(program);
    return kExitDone;
  }
  if (!options->replay_file.empty()) return run_replay(*options, program, wire);
  if (!options->compare_file.empty()) return run_compare(*options, program, fw, wire);
  constexpr double kGraceSeconds = 30;
  std::signal(SIGALRM, wall_limit_overrun);
  // A watched run takes the time its watcher gives it (pauses, slow speeds).
  if (!options->watch.window) alarm(static_cast<unsigned>(options->max_wall_seconds + kGraceSeconds));
  Board board;
  Session session(board, *options, program);
  const std::unique_ptr<Module> module = wire(board, session);
  std::unique_ptr<CpuBackend> cpu;
  if (options->elf) {
    std::string image = options->elf_file;
    if (image.empty()) image = default_image(program);
    using MakeArmBackend = std::unique_ptr<CpuBackend>(Board&, const std::string&, const cpu::ArmOptions&);
    auto* make = reinterpret_cast<MakeArmBackend*>(loadable_symbol("vboard_arm.so", "vboard_arm_backend", error));
    if (!make) {
      std::cerr << program << ": " << error << "\n";
      return kExitRunFailed;
    }
    try {
      cpu = make(board, image, cpu::ArmOptions{options->profile_file, options->gdb_port});
    } catch (const std::exception& e) {
      std::cerr << program << ": " << e.what() << "\n";
      return kExitRunFailed;
    }
  } else {
    cpu = std::make_unique<NativeBackend>(board, fw);
  }
  const int rc = session.run(*cpu);
  alarm(0);
  return rc;
}

}  // namespace vboard

#include "session.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "arm_backend.h"
#include "png_file.h"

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
  if (!options_.trace_file.empty()) {
    trace_file_.open(options_.trace_file);
    trace_ = std::make_unique<TraceWriter>(trace_file_, options_.trace_window);
  }
}

Session::~Session() = default;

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

void Session::start_recorders() {
  board_.observe_port(kLedPin.port, &led_);
  if (!options_.vcd_file.empty()) {
    std::vector<Pin> pins = options_.vcd_pins;
    if (pins.empty()) pins = module_vcd_pins_;
    if (pins.empty()) pins = {kLedPin};
    vcd_file_.open(options_.vcd_file);
    vcd_ = std::make_unique<VcdWriter>(vcd_file_, pins, options_.vcd_window, board_);
    std::vector<Port> ports;
    for (const Pin& p : pins)
      if (std::find(ports.begin(), ports.end(), p.port) == ports.end()) ports.push_back(p.port);
    for (Port port : ports) board_.observe_port(port, vcd_.get());
  }
}

namespace {
bool write_file(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary);
  f << data;
  return static_cast<bool>(f);
}
}  // namespace

void Session::write_outputs() {
  fs::create_directories(out_dir_);
  const fs::path out(out_dir_);
  std::string csv = "t_ns,level\n";
  for (const auto& c : led_.changes()) csv += std::to_string(ticks_to_ns(c.t)) + "," + (c.level ? "1" : "0") + "\n";
  write_file(out / "led.csv", csv);
  write_png((out / "led.png").string(), led_picture(led_.changes(), board_.now()));
  const auto& console = board_.console_output();
  write_file(out / "console.txt", std::string(console.begin(), console.end()));
  if (const Glass* glass = screens_.glass()) {
    const fs::path dir = out / "screens";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int scale = std::max(1, glass->readable_scale());
    const auto& list = screens_.screens();
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string name = screen_name(i, list[i].t);
      write_png((dir / (name + ".png")).string(), list[i].image);
      if (scale > 1)
        write_png((dir / (name + "@" + std::to_string(scale) + "x.png")).string(), scale_image(list[i].image, scale));
    }
    write_png((out / "storyboard.png").string(), storyboard(list, scale));
  }
}

std::string Session::summary_line(double wall) const {
  const double virt = static_cast<double>(board_.now()) / static_cast<double>(kTicksPerSecond);
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s: %.3f s virtual in %.3f s wall (%.1fx real time); %zu LED changes, %u passes; %s",
                program_.c_str(), virt, wall, wall > 0 ? virt / wall : 0.0, led_.changes().size(), led_.passes(),
                ending_.c_str());
  return buf;
}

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
  start_recorders();
  const bool has_glass = screens_.glass() != nullptr;
  // Stop: --seconds, else --passes, else one pass of a show (3 s for a
  // program without a display, whose LED alone is the show).
  constexpr double kPassModeLimit = 600;  // virtual seconds before giving up on a pass
  if (options_.seconds) {
    board_.power_off_at(static_cast<Ticks>(*options_.seconds * static_cast<double>(kTicksPerSecond)));
  } else if (options_.passes || has_glass) {
    led_.stop_after_passes(options_.passes.value_or(1));
    board_.power_off_at(static_cast<Ticks>(kPassModeLimit * static_cast<double>(kTicksPerSecond)));
  } else {
    board_.power_off_at(3 * kTicksPerSecond);
  }
  if (!options_.console_in.empty()) {
    // "-" reads standard input to its end first: the bytes then arrive on
    // the receive line one character time apart.
    std::ifstream file;
    if (options_.console_in != "-") {
      file.open(options_.console_in, std::ios::binary);
      if (!file) {
        std::cerr << program_ << ": cannot read " << options_.console_in << "\n";
        return 2;
      }
    }
    std::istream& in = options_.console_in == "-" ? std::cin : file;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    board_.console_send(bytes);
  }
  const auto t0 = std::chrono::steady_clock::now();
  const CpuBackend::Result result = cpu.run();
  if (!result.ending.empty()) {
    ending_ = result.ending;
  } else {
    const unsigned wanted = options_.passes.value_or(1);
    if (!options_.seconds && (options_.passes || has_glass) && led_.passes() < wanted) {
      ending_ = "stopped at the virtual-time limit before the pass ended";
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  screens_.finish();
  if (trace_) trace_->flush_all();
  if (vcd_) vcd_->finish(board_.now());
  write_outputs();
  std::cout << summary_line(wall) << "\n";
  if (const Glass* g = screens_.glass(); g && !screens_.screens().empty())
    std::cout << "  screens: " << screens_.screens().size() << " in " << out_dir_ << "/screens (" << g->width() << "x"
              << g->height() << ")\n";
  char board_line[200];
  std::snprintf(board_line, sizeof board_line,
                "  board: %.2f M register accesses, %llu SPI2 frames, %zu console bytes sent, interrupt nesting up to %d",
                static_cast<double>(board_.register_accesses()) / 1e6,
                static_cast<unsigned long long>(board_.spi2_frames()), board_.console_output().size(),
                board_.deepest_nesting());
  std::cout << board_line << "\n";
  if (multiple_glasses_) std::cout << "  note: more than one glass registered; only the first is captured\n";
  for (const auto& line : summaries_) std::cout << "  " << line() << "\n";
  for (const auto& line : cpu.summary()) std::cout << "  " << line << "\n";
  for (const auto& d : board_.diagnostics_summary()) std::cout << "  diagnostic " << d << "\n";
  if (result.failed) {
    std::cerr << program_ << ": " << result.ending << "\n";
    return 1;
  }
  return 0;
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

void wall_limit_reached(int) {
  static const char kMsg[] = "virtual board: wall-time limit reached (firmware stuck without register accesses?)\n";
  [[maybe_unused]] const auto n = ::write(2, kMsg, sizeof kMsg - 1);
  _exit(3);
}
}  // namespace

int run_program(int argc, char** argv, const FirmwareEntry& fw, WireModule wire) {
  const std::string program = fs::path(argc > 0 ? argv[0] : "program").filename().string();
  std::string error;
  const auto options = parse_options(argc, argv, error);
  if (!options) {
    std::cerr << program << ": " << error << "\n" << usage(program);
    return 2;
  }
  std::signal(SIGALRM, wall_limit_reached);
  alarm(static_cast<unsigned>(options->max_wall_seconds + 0.5));
  Board board;
  Session session(board, *options, program);
  const std::unique_ptr<Module> module = wire(board, session);
  std::unique_ptr<CpuBackend> cpu;
  if (options->elf) {
    std::string image = options->elf_file;
    if (image.empty()) image = default_image(program);
    try {
      cpu = std::make_unique<cpu::ArmBackend>(board, cpu::ElfImage::load(image),
                                              cpu::ArmOptions{options->profile_file, options->gdb_port});
    } catch (const std::exception& e) {
      std::cerr << program << ": " << e.what() << "\n";
      return 1;
    }
  } else {
    cpu = std::make_unique<NativeBackend>(board, fw);
  }
  const int rc = session.run(*cpu);
  alarm(0);
  return rc;
}

}  // namespace vboard

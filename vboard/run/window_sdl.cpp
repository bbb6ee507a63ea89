// The live window on SDL: built as a module of its own (vboard_window.so),
// which the runner loads only when a window is asked for, so that the
// programs start without loading SDL and everything it links.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "png_file.h"
#include "stop_signal.h"
#include "window.h"

namespace vboard {
namespace {


using Clock = std::chrono::steady_clock;

constexpr Pin kLed{Port::A, 1};
constexpr Pin kKeyPe3{Port::E, 3}, kKeyPc5{Port::C, 5};
constexpr int kPad = 16, kLedPanel = 40, kLedRadius = 12, kConsoleLines = 4;
constexpr Rgb kBackground{30, 30, 34};
constexpr const char* kConsoleFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
template <typename T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

// SDL's video and font subsystems for the window's lifetime.
struct SdlSession {
  bool ttf = false;
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() {
    if (ttf) TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

class SdlWindow final : public LiveWindow {
 public:
  SdlWindow(Board& board, const Glass& glass, const WatchOptions& o, std::string save_dir)
      : board_(board), glass_(glass), options_(o), save_dir_(std::move(save_dir)) {}

  bool open(const std::string& title, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return error = std::string("no display: ") + SDL_GetError(), false;
    sdl_ = std::make_unique<SdlSession>();
    // SDL falls back to drivers that show nothing; a window nobody sees is no window.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(asked && driver == asked))
      return error = "no display (SDL found only its \"" + driver + "\" driver; is DISPLAY set?)", false;
    scale_ = window_scale(glass_, options_);
    if (options_.scale == 0) {
      // The default scale shrinks until the window fits the screen.
      SDL_Rect usable;
      if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        while (scale_ > 1 && layout_width(scale_) > usable.w) --scale_;
      if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        while (scale_ > 1 && layout_height(scale_) > usable.h) --scale_;
    }
    if (options_.console) {
      sdl_->ttf = TTF_Init() == 0;
      if (sdl_->ttf) font_.reset(TTF_OpenFont(kConsoleFont, 14));
      line_h_ = font_ ? TTF_FontLineSkip(font_.get()) : 16;
    }
    window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   layout_width(scale_), layout_height(scale_), SDL_WINDOW_RESIZABLE));
    if (!window_) return error = std::string("cannot open the window: ") + SDL_GetError(), false;
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) return error = std::string("cannot draw in the window: ") + SDL_GetError(), false;
    if (!make_texture()) return error = std::string("cannot make the glass texture: ") + SDL_GetError(), false;
    title_ = title;
    speed_ = options_.speed;
    return true;
  }

  void screen_captured() override {
    if (!stepping_) return;
    // One screen on: hold here, at the moment it was taken.
    stepping_ = false;
    paused_ = true;
    draw(false);
    present();
    hold();
  }

  void start() override {
    for (double ms : options_.save_at_ms) {
      const Ticks t = static_cast<Ticks>(ms * static_cast<double>(kTicksPerMs) + 0.5);
      board_.watch(std::max(t, board_.now()), [this] {
        draw(true);
        present();
      });
    }
    rebase();
    schedule_frame();
  }

  void finish() override {
    if (closed_) return;
    draw(false);
    present();
  }

  bool closed_by_user() const override { return closed_; }
  std::string saved() const override { return saved_; }

 private:
  int layout_width(int scale) const { return kPad + glass_.width() * scale + kPad + kLedPanel + kPad; }
  int layout_height(int scale) const {
    const int h = kPad + std::max(glass_.height() * scale, kLedPanel) + kPad;
    return options_.console ? h + kConsoleLines * line_h_ + kPad : h;
  }

  Ticks frame_interval() const {
    // Sixty pictures a wall second; as fast as possible still looks every 1/60 s of virtual time.
    const double virtual_per_frame = speed_ > 0 ? speed_ / 60.0 : 1.0 / 60.0;
    return std::max<Ticks>(kTicksPerUs, static_cast<Ticks>(virtual_per_frame * static_cast<double>(kTicksPerSecond)));
  }

  void schedule_frame() {
    board_.watch(board_.now() + frame_interval(), [this] { frame(); });
  }

  void rebase() {
    virtual_base_ = board_.now();
    wall_base_ = Clock::now();
  }

  // While paused: the window stays live, virtual time stands still; Ctrl-C
  // ends a paused run too.
  void hold() {
    while (paused_ && !closed_ && stop_signal() == 0) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 100)) handle(e);
      if (!paused_) rebase();
    }
    if (closed_) board_.power_off_now();
  }

  void frame() {
    pump_events();
    hold();
    if (closed_) return;
    if (speed_ > 0) {
      // Wait until the wall clock catches up with virtual time; after
      // falling behind (a slow stretch) start counting afresh.
      const double ahead = static_cast<double>(board_.now() - virtual_base_) / static_cast<double>(kTicksPerSecond);
      const auto target = wall_base_ + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(ahead / speed_));
      const auto wall = Clock::now();
      if (target > wall) std::this_thread::sleep_until(target);
      else if (wall - target > std::chrono::milliseconds(250)) rebase();
    }
    if (Clock::now() - last_present_ >= std::chrono::milliseconds(15)) {
      draw(false);
      present();
    }
    schedule_frame();
  }

  void pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
  }

  void handle(const SDL_Event& e) {
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      closed_ = true;
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      const bool down = e.type == SDL_KEYDOWN;
      switch (e.key.keysym.sym) {
        case SDLK_q:
        case SDLK_ESCAPE: closed_ = closed_ || down; break;
        case SDLK_SPACE:
          if (down && !e.key.repeat) {
            paused_ = !paused_;
            stepping_ = false;
            show_status();
          }
          break;
        case SDLK_n:
          // While paused: run on to the next screen and pause there.
          if (down && paused_) {
            stepping_ = true;
            paused_ = false;
          }
          break;
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
          if (down) change_speed(true);
          break;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
          if (down) change_speed(false);
          break;
        case SDLK_s:
          if (down && !e.key.repeat) {
            draw(true);
            present();
          }
          break;
        // The board's keys pull their pin low while held.
        case SDLK_1: board_.drive_input(kKeyPe3, !down); break;
        case SDLK_2: board_.drive_input(kKeyPc5, !down); break;
        default: break;
      }
    } else if (e.type == SDL_WINDOWEVENT &&
               (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      draw(false);
      present();
    }
  }

  void fill(Rgb c, const SDL_Rect& r) {
    SDL_SetRenderDrawColor(renderer_.get(), c.r, c.g, c.b, 255);
    SDL_RenderFillRect(renderer_.get(), &r);
  }

  // The largest whole scale at which the layout fits the window as it is
  // now (the user may have resized it); the rest is border, shared evenly.
  void fit_to_window() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0) return;
    int scale = 1;
    while (layout_width(scale + 1) <= w && layout_height(scale + 1) <= h) ++scale;
    if (scale != scale_) {
      scale_ = scale;
      make_texture();
      console_seen_ = ~std::size_t{0};  // the pane's width changed
    }
    origin_x_ = std::max(0, (w - layout_width(scale_)) / 2);
    origin_y_ = std::max(0, (h - layout_height(scale_)) / 2);
  }

  bool make_texture() {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     glass_.width() * scale_, glass_.height() * scale_));
    return texture_ != nullptr;
  }

  void draw(bool save) {
    fit_to_window();
    SDL_Renderer* r = renderer_.get();
    SDL_SetRenderDrawColor(r, kBackground.r, kBackground.g, kBackground.b, 255);
    SDL_RenderClear(r);
    glass_.render(glass_picture_);
    const Image shown = window_glass_picture(glass_picture_, glass_.monochrome(), options_, scale_);
    SDL_UpdateTexture(texture_.get(), nullptr, shown.pixels.data(), shown.width * 3);
    const SDL_Rect glass_rect{origin_x_ + kPad, origin_y_ + kPad, shown.width, shown.height};
    SDL_RenderCopy(r, texture_.get(), nullptr, &glass_rect);
    draw_led(glass_rect.x + shown.width + kPad + kLedPanel / 2, glass_rect.y + kLedPanel / 2);
    if (options_.console) draw_console(glass_rect.y + std::max(shown.height, kLedPanel) + kPad);
    if (save) save_glass(glass_rect);
    show_status();
  }

  void change_speed(bool faster) {
    // Doubling steps from 1/64 to 1024 times real time; past the top, as fast as the board runs.
    constexpr double kSlowest = 1.0 / 64, kFastest = 1024;
    if (faster) speed_ = speed_ == 0 || speed_ >= kFastest ? 0 : std::min(kFastest, speed_ * 2);
    else speed_ = speed_ == 0 ? kFastest : std::max(kSlowest, speed_ / 2);
    rebase();
    show_status();
  }

  // The title says where the run is: virtual time, speed, and whether it is paused.
  void show_status() {
    char speed[32];
    if (speed_ == 0) std::snprintf(speed, sizeof speed, "as fast as it runs");
    else std::snprintf(speed, sizeof speed, "%gx", speed_);
    char text[256];
    std::snprintf(text, sizeof text, "%s - %.3f s - %s%s", title_.c_str(),
                  static_cast<double>(board_.now()) / static_cast<double>(kTicksPerSecond), speed,
                  paused_ ? " - paused" : "");
    if (status_ != text) {
      status_ = text;
      SDL_SetWindowTitle(window_.get(), text);
    }
  }

  void draw_led(int cx, int cy) {
    const bool on = board_.pin_level(kLed);
    const Rgb colour = on ? Rgb{60, 230, 90} : Rgb{20, 60, 28};
    SDL_SetRenderDrawColor(renderer_.get(), colour.r, colour.g, colour.b, 255);
    for (int dy = -kLedRadius; dy <= kLedRadius; ++dy) {
      int dx = 0;
      while ((dx + 1) * (dx + 1) + dy * dy <= kLedRadius * kLedRadius) ++dx;
      SDL_RenderDrawLine(renderer_.get(), cx - dx, cy + dy, cx + dx, cy + dy);
    }
  }

  void draw_console(int top) {
    const int width = layout_width(scale_) - 2 * kPad;
    const int left = origin_x_ + kPad;
    fill({12, 12, 14}, SDL_Rect{left, top, width, kConsoleLines * line_h_});
    if (!font_) return;
    const auto& bytes = board_.console_output();
    if (bytes.size() != console_seen_) {
      console_seen_ = bytes.size();
      // The last lines of what the board sent, printable characters only.
      std::vector<std::string> lines(1);
      for (std::uint8_t b : bytes) {
        if (b == '\n') lines.emplace_back();
        else if (b >= 0x20 && b < 0x7F) lines.back() += static_cast<char>(b);
      }
      if (lines.size() > kConsoleLines) lines.erase(lines.begin(), lines.end() - kConsoleLines);
      console_lines_.clear();
      for (const std::string& l : lines) {
        if (l.empty()) {
          console_lines_.emplace_back();
          continue;
        }
        SdlPtr<SDL_Surface> s(TTF_RenderUTF8_Blended(font_.get(), l.c_str(), SDL_Color{200, 220, 200, 255}));
        console_lines_.emplace_back(s ? SDL_CreateTextureFromSurface(renderer_.get(), s.get()) : nullptr);
      }
    }
    int y = top;
    for (const auto& t : console_lines_) {
      if (t) {
        int w = 0, h = 0;
        SDL_QueryTexture(t.get(), nullptr, nullptr, &w, &h);
        const SDL_Rect dst{left + 4, y, std::min(w, width - 8), h};
        const SDL_Rect src{0, 0, dst.w, h};
        SDL_RenderCopy(renderer_.get(), t.get(), &src, &dst);
      }
      y += line_h_;
    }
  }

  // What the window shows of the glass, read back from the renderer.
  void save_glass(const SDL_Rect& rect) {
    Image img(rect.w, rect.h);
    if (SDL_RenderReadPixels(renderer_.get(), &rect, SDL_PIXELFORMAT_RGB24, img.pixels.data(), rect.w * 3) != 0) {
      std::fprintf(stderr, "window: cannot read the glass back: %s\n", SDL_GetError());
      return;
    }
    std::filesystem::create_directories(save_dir_);
    char name[64];
    std::snprintf(name, sizeof name, "window-%llums.png", static_cast<unsigned long long>(board_.now() / kTicksPerMs));
    const std::string path = (std::filesystem::path(save_dir_) / name).string();
    if (write_png(path, img)) saved_ += (saved_.empty() ? "" : " ") + path;
  }

  void present() {
    SDL_RenderPresent(renderer_.get());
    last_present_ = Clock::now();
  }

  Board& board_;
  const Glass& glass_;
  WatchOptions options_;
  std::string save_dir_;
  std::unique_ptr<SdlSession> sdl_;
  SdlPtr<TTF_Font> font_;
  SdlPtr<SDL_Window> window_;
  SdlPtr<SDL_Renderer> renderer_;
  SdlPtr<SDL_Texture> texture_;
  std::vector<SdlPtr<SDL_Texture>> console_lines_;
  std::size_t console_seen_ = ~std::size_t{0};
  int scale_ = 1;
  int origin_x_ = 0, origin_y_ = 0;  // the layout's corner in a window larger than it
  int line_h_ = 16;
  double speed_ = 1;
  std::string title_, status_;
  Image glass_picture_;
  bool stepping_ = false;
  bool paused_ = false;
  bool closed_ = false;
  Ticks virtual_base_ = 0;
  Clock::time_point wall_base_, last_present_;
  std::string saved_;
};

}  // namespace
}  // namespace vboard

// The module's one entry point (looked up by name by LiveWindow::open).
extern "C" std::unique_ptr<vboard::LiveWindow> vboard_open_window(vboard::Board& board, const vboard::Glass& glass,
                                                                 const vboard::WatchOptions& options,
                                                                 const std::string& title,
                                                                 const std::string& save_dir, std::string& error) {
  auto w = std::make_unique<vboard::SdlWindow>(board, glass, options, save_dir);
  if (!w->open(title, error)) return nullptr;
  return w;
}

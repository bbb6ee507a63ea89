/*
 * Keeps one self-overwriting status line on standard error during a run. start() books tick() on
 * the board's virtual clock and each tick books the next, while the wall clock decides whether a
 * tick draws. finish() ends that chain and erases the line.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "options.h"

namespace vboard {
namespace {
constexpr auto kQuietStart = std::chrono::seconds(2);  // short runs print nothing
// At ten times real time a look comes every 2 ms of wall time, so about one look in 125 redraws.
constexpr auto kRefresh = std::chrono::milliseconds(250);
constexpr Ticks kCheckEvery = 20 * kTicksPerMs;  // of virtual time, between looks at the wall clock

// VBOARD_PROGRESS_AFTER=S (plain decimal seconds of wall time) moves the
// first line; 0 shows it at the first look, whatever the machine's speed.
std::chrono::steady_clock::duration quiet_start() {
  // A value that does not parse or exceeds kMaxSeconds is ignored, and the default applies.
  if (const char* v = std::getenv("VBOARD_PROGRESS_AFTER"))
    if (const auto s = parse_decimal(v); s && *s <= kMaxSeconds)
      return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(*s));
  return kQuietStart;
}
}  // namespace

bool progress_wanted() { return ::isatty(2) == 1; }

ProgressLine::ProgressLine(Board& board, std::string program, std::function<std::string()> status)
    : board_(board), program_(std::move(program)), status_(std::move(status)) {}

ProgressLine::~ProgressLine() { finish(); }

std::string ProgressLine::text(const std::string& program, double virt, double wall, const std::string& status) {
  char buf[200];
  // 30 s virtual after 2 s of wall time reads 15.0x; a wall time of zero gives 0.0x, not a
  // division by zero. Text beyond 199 characters is cut off.
  std::snprintf(buf, sizeof buf, "%s: %.1f s virtual, %s, %.1fx real time", program.c_str(), virt, status.c_str(),
                wall > 0 ? virt / wall : 0.0);
  return buf;
}

void ProgressLine::start() {
  t0_ = std::chrono::steady_clock::now();
  quiet_start_ = quiet_start();
  board_.watch(board_.now() + kCheckEvery, [this] { tick(); });
}

void ProgressLine::tick() {
  // A tick may still be booked when finish() is called; it then neither draws nor books another.
  if (finished_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - t0_ >= quiet_start_ && (!shown_ || now - last_ >= kRefresh)) {
    last_ = now;
    const double virt = static_cast<double>(board_.now()) / static_cast<double>(kTicksPerSecond);
    const std::string line = text(program_, virt, std::chrono::duration<double>(now - t0_).count(), status_());
    // Back to the first column, then clear to the end, so a shorter text leaves no tail of the
    // longer one.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    shown_ = true;
  }
  board_.watch(board_.now() + kCheckEvery, [this] { tick(); });
}

void ProgressLine::finish() {
  // A second call, such as the destructor's, must not erase what was printed since.
  if (finished_) return;
  finished_ = true;
  if (shown_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
}

}  // namespace vboard

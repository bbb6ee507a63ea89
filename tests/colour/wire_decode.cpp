/*
 * Turns recorded command and data frames back into pixels in two independent ways. The strict
 * reader accepts nothing but whole six-frame point writes and keeps their order and repeats. The
 * other replays the bytes into a pixel array, where a later write replaces an earlier one. Its
 * address window lasts from one replay to the next, but the write position does not.
 */
#include "wire_decode.h"

namespace wire {

namespace {
std::uint16_t be16(const std::vector<std::uint8_t>& b) { return static_cast<std::uint16_t>(b[0] << 8 | b[1]); }
bool is(const fake_chip::Frame& e, char kind, std::size_t n) { return e.kind == kind && e.bytes.size() == n; }
}  // namespace

std::optional<std::vector<Point>> points(const std::vector<fake_chip::Frame>& all) {
  // The frames are looked at where they are: a long line has millions.
  std::vector<const fake_chip::Frame*> ev;
  for (const auto& e : all)
    if (e.kind == 'C' || e.kind == 'D') ev.push_back(&e);
  // Other kinds, such as waits, are already left out. No frames at all gives an empty list, not
  // nullopt.
  if (ev.size() % 6 != 0) return std::nullopt;
  std::vector<Point> out;
  out.reserve(ev.size() / 6);
  for (std::size_t i = 0; i < ev.size(); i += 6) {
    const fake_chip::Frame* const* f = &ev[i];
    // Each size test comes before its byte is read, and be16 relies on the two-byte checks.
    if (!is(*f[0], 'C', 1) || f[0]->bytes[0] != 0x2A || !is(*f[1], 'D', 2) || !is(*f[2], 'C', 1) ||
        f[2]->bytes[0] != 0x2B || !is(*f[3], 'D', 2) || !is(*f[4], 'C', 1) || f[4]->bytes[0] != 0x2C ||
        !is(*f[5], 'D', 2))
      return std::nullopt;
    out.push_back({be16(f[1]->bytes), be16(f[3]->bytes), be16(f[5]->bytes)});
  }
  return out;
}

Picture::Picture(int width, int height)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height, -1), xe_(width - 1), ye_(height - 1) {}

void Picture::apply(std::span<const fake_chip::Frame> events) {
  int cmd = -1;
  std::vector<std::uint8_t> params;
  int cx = 0, cy = 0;
  // High byte of a half-received pixel, or -1; it outlives a frame, so 00 1f gives 0x001F as one
  // frame or two.
  int pending = -1;
  for (const auto& e : events) {
    if (e.kind == 'C') {
      for (auto b : e.bytes) {
        cmd = b;
        params.clear();
        pending = -1;
        if (cmd == 0x2C) {
          cx = xs_;
          cy = ys_;
        }
      }
    } else if (e.kind == 'D') {
      for (auto b : e.bytes) {
        if (cmd == 0x2A || cmd == 0x2B) {
          params.push_back(b);
          int& s = cmd == 0x2A ? xs_ : ys_;
          int& end = cmd == 0x2A ? xe_ : ye_;
          // Two bytes move only the start: 2A with 00 10 sets xs_ to 16 and leaves xe_ alone.
          if (params.size() == 2) s = params[0] << 8 | params[1];
          if (params.size() == 4) end = params[2] << 8 | params[3];
        } else if (cmd == 0x2C) {
          if (pending < 0) {
            pending = b;
            continue;
          }
          // A pixel off the panel is dropped, yet the position still advances.
          if (cx >= 0 && cx < w_ && cy >= 0 && cy < h_) px_[static_cast<std::size_t>(cy) * w_ + cx] = pending << 8 | b;
          pending = -1;
          if (cx == xe_) {
            cx = xs_;
            cy = cy == ye_ ? ys_ : cy + 1;
          } else {
            ++cx;
          }
        }
      }
    }
  }
}

int Picture::count(int colour) const {
  int n = 0;
  for (int v : px_) n += v == colour;
  return n;
}

int Picture::written() const {
  int n = 0;
  for (int v : px_) n += v >= 0;
  return n;
}

bool Picture::only_rect(int x0, int y0, int x1, int y1, int colour) const {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
      if (at(x, y) != (inside ? colour : -1)) return false;
    }
  return true;
}

}  // namespace wire

#include "rig.h"

#include <cstdio>

namespace small_test {

Rig::Rig(const GlassLayout& layout)
    : controller([this](std::string_view kind, std::string_view) { diagnostics.emplace_back(kind); }),
      glass(controller, layout, [] { return (FakePort::get().level & kBlk) != 0; }) {
  FakePort::get().reset();
  FakePort::get().on_write = [this](const PinWrite& w) { on_write(w); };
}

Rig::~Rig() { FakePort::get().reset(); }

std::vector<Frame> Rig::take_frames() {
  std::vector<Frame> out;
  out.swap(frames);
  frame_open_ = false;
  return out;
}

void Rig::on_write(const PinWrite& w) {
  const auto fell = [&](std::uint16_t pin) { return (w.before & pin) && !(w.after & pin); };
  const auto rose = [&](std::uint16_t pin) { return !(w.before & pin) && (w.after & pin); };
  if (fell(kRst)) {
    controller.hardware_reset();
    bits_ = 0;
  }
  if (rose(kCs)) {  // a partial byte is dropped; the frame ends
    bits_ = 0;
    frame_open_ = false;
    return;
  }
  if ((w.after & kCs) || !rose(kScl)) return;
  shift_ = (shift_ << 1) | ((w.before & kSda) ? 1u : 0u);
  if (++bits_ < 8) return;
  bits_ = 0;
  const auto byte = static_cast<std::uint8_t>(shift_ & 0xFF);
  const bool data = (w.after & kRs) != 0;
  controller.receive(data, byte);
  if (!keep_frames) return;
  char hex[4];
  std::snprintf(hex, sizeof hex, " %02x", byte);
  const char kind = data ? 'D' : 'C';
  if (!frame_open_ || frame_kind_ != kind) {
    frames.emplace_back(1, kind);
    frame_open_ = true;
    frame_kind_ = kind;
  }
  frames.back() += hex;
}

Rgb rgb(std::uint16_t c) {
  // 16-bit pixels are widened to the memory's 6 bits a channel, then to 8.
  const auto wide5 = [](unsigned v5) { return (v5 << 1) | (v5 >> 4); };
  const auto to8 = [](unsigned v6) { return static_cast<std::uint8_t>((v6 << 2) | (v6 >> 4)); };
  return {to8(wide5(c >> 11)), to8((c >> 5) & 63), to8(wide5(c & 31))};
}

}  // namespace small_test

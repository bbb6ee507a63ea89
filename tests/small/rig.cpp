#include "rig.h"

#include <cstdio>

namespace small_test {

Rig::Rig(const GlassLayout& layout)
    : controller([this](std::string_view kind, std::string_view) { diagnostics.emplace_back(kind); }),
      glass(controller, layout, [] { return (FakePort::get().level & kBlk) != 0; }),
      decoder_({{vboard::Port::B, 12}, {vboard::Port::B, 13}, {vboard::Port::B, 15}, {vboard::Port::B, 1},
                vboard::Pin{vboard::Port::B, 14}},
               *this) {
  FakePort::get().reset();
  FakePort::get().on_write = [this](const PinWrite& w) {
    decoder_.on_port_change(vboard::Port::B, w.before, w.after, vboard::ns_to_ticks(w.t_ns));
  };
}

Rig::~Rig() { FakePort::get().reset(); }

std::vector<Frame> Rig::take_frames() {
  std::vector<Frame> out;
  out.swap(frames);
  frame_open_ = false;
  return out;
}

void Rig::serial_reset(bool level, vboard::Ticks) {
  if (!level) controller.reset();
}

void Rig::serial_select(bool selected, vboard::Ticks) {
  if (!selected) frame_open_ = false;
}

void Rig::serial_byte(const vboard::SerialByte& byte) {
  controller.receive(byte.dc, byte.value);
  if (!keep_frames) return;
  char hex[4];
  std::snprintf(hex, sizeof hex, " %02x", byte.value);
  const char kind = byte.dc ? 'D' : 'C';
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

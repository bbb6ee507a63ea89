#include "rig.h"

namespace small_test {

Rig::Rig(const GlassLayout& layout)
    : controller([this](std::string_view kind, std::string_view) { diagnostics.emplace_back(kind); }),
      glass(controller, layout, [] { return (fake_chip::board().levels & kBlk) != 0; }) {
  FakeChip& chip = fake_chip::board();
  chip.restart();
  chip.record_events = false;  // the pin timeline only where a test asks for it
  chip.on_byte = [this](const fake_chip::LinkByte& b) { controller.receive(b.data, b.value); };
  chip.on_reset_pin = [this](bool level) {
    if (!level) controller.reset();
  };
}

Rig::~Rig() { fake_chip::board().restart(); }

std::vector<Frame> Rig::take_frames() {
  std::vector<Frame> out = frames();
  fake_chip::board().clear_frames();
  return out;
}

Rgb rgb(std::uint16_t c) {
  // 16-bit pixels are widened to the memory's 6 bits a channel, then to 8.
  const auto wide5 = [](unsigned v5) { return (v5 << 1) | (v5 >> 4); };
  const auto to8 = [](unsigned v6) { return static_cast<std::uint8_t>((v6 << 2) | (v6 >> 4)); };
  return {to8(wide5(c >> 11)), to8((c >> 5) & 63), to8(wide5(c & 31))};
}

}  // namespace small_test

#include "board_fixture.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "delay.h"
#include "lcd.h"
#include "spi.h"
#include "sys.h"
#include "vectors.h"

namespace board_test {

std::vector<TraceLine> RecordingOutputs::take_lines() {
  writer_.reset();  // flushes the open frames
  const std::string text = text_.str();
  // A whole screen is a hundred thousand lines: each is split in place.
  std::vector<TraceLine> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    // <t_ns> <link> <kind> <hex bytes> [> <hex bytes>], a field at a time
    std::size_t f = 0;
    const auto field = [&] {
      while (f < line.size() && line[f] == ' ') ++f;
      const std::size_t space = std::min(line.find(' ', f), line.size());
      const std::string_view v = line.substr(f, space - f);
      f = space;
      return v;
    };
    TraceLine l;
    l.text = line;
    const std::string_view t = field();
    std::from_chars(t.data(), t.data() + t.size(), l.t_ns);
    l.link = field();
    const std::string_view kind = field();
    l.kind = kind.empty() ? 0 : kind[0];
    std::vector<std::uint8_t>* into = &l.sent;
    for (std::string_view b = field(); !b.empty(); b = field()) {
      if (b == ">") {
        into = &l.received;
        continue;
      }
      unsigned byte = 0;
      std::from_chars(b.data(), b.data() + b.size(), byte, 16);
      into->push_back(static_cast<std::uint8_t>(byte));
    }
    lines.push_back(std::move(l));
  }
  text_.str("");
  writer_ = std::make_unique<vboard::TraceWriter>(text_, vboard::TimeWindow{});
  return lines;
}

ColourBoard::ColourBoard() {
  board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
  rom = vboard::attach_font_rom(board, outputs);
  image_ = vboard::FontRom::load_image(vboard::font_rom_image_path());
  bus = std::make_unique<vboard::colour::ColourBus>(board, outputs, panel, rom.get());
  board.attach_spi2(bus.get());
  board.observe_port(vboard::Port::B, bus.get());
}

ColourBoard::~ColourBoard() = default;

void ColourBoard::bring_up() {
  // A fresh board after an earlier one in the same process: the HAL would
  // take the handle's ready state for an initialised unit and skip the
  // clock and pin set-up.
  SPI2_Handler = SPI_HandleTypeDef{};
  SystemInit();
  Cache_Enable();
  HAL_Init();
  Stm32_Clock_Init(160, 5, 2, 4);
  delay_init(400);
  LCD_Init();
}

}  // namespace board_test

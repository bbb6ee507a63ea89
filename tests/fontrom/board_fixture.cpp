#include "board_fixture.h"

#include "delay.h"
#include "lcd.h"
#include "spi.h"
#include "sys.h"
#include "vectors.h"

namespace board_test {

std::vector<TraceLine> RecordingOutputs::take_lines() {
  writer_.reset();  // flushes the open frames
  std::vector<TraceLine> lines;
  std::istringstream in(text_.str());
  std::string line;
  while (std::getline(in, line)) {
    TraceLine l;
    l.text = line;
    std::istringstream fields(line);
    std::string kind, byte;
    fields >> l.t_ns >> l.link >> kind;
    l.kind = kind.empty() ? 0 : kind[0];
    std::vector<std::uint8_t>* into = &l.sent;
    while (fields >> byte) {
      if (byte == ">") {
        into = &l.received;
        continue;
      }
      into->push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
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

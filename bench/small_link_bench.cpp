// Host cost of the small modules' bit-banged link on the virtual board: one
// pin write through the GPIO model, the shared serial decoder and the
// ST7735S model.
#include <benchmark/benchmark.h>

#include <memory>

#include "Lcd_Driver.h"
#include "null_outputs.h"
#include "vboard/outputs.h"
#include "cycle_counter.h"
#include "vboard/virtual_board.h"

namespace {

using testing_board::NullOutputs;

// SPI_WriteData is 16 port writes: SCL low with SDA, SCL high for each bit.
constexpr int kWritesPerByte = 16;

void report(benchmark::State& state) {
  state.counters["ns_per_pin_write"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kWritesPerByte,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PinWriteBareBoard(benchmark::State& state) {
  vboard::Board board;
  chip::cycle_counter_enable();  // the link is paced by it
  LCD_GPIO_Init();
  LCD_CS_CLR;
  for (auto _ : state) SPI_WriteData(0xA5);
  report(state);
}
BENCHMARK(PinWriteBareBoard);

void PinWriteWithModule(benchmark::State& state) {
  vboard::Board board;
  chip::cycle_counter_enable();  // the link is paced by it
  NullOutputs outputs;
  const auto module = vboard::wire_module(board, outputs);
  LCD_GPIO_Init();
  // A memory write open over the glass, so every byte lands in the frame memory.
  Lcd_SetRegion(0, 0, 127, 127);
  LCD_CS_CLR;
  LCD_RS_SET;
  for (auto _ : state) SPI_WriteData(0xA5);
  report(state);
}
BENCHMARK(PinWriteWithModule);

}  // namespace

BENCHMARK_MAIN();

// Host cost of the OLED link on the virtual board: one pin write of the
// driver (the port write, paced by the cycle counter) through the GPIO model, the
// shared serial decoder and the controller model of monolarge's module.
#include <benchmark/benchmark.h>

#include <memory>

#include "null_outputs.h"
#include "oled.h"
#include "vboard/outputs.h"
#include "cycle_counter.h"
#include "vboard/virtual_board.h"

namespace {

using testing_board::NullOutputs;

// OLED_WR_Byte is 20 port writes: DC and CS, two per bit, CS and DC.
constexpr int kWritesPerByte = 20;

void report(benchmark::State& state) {
  state.counters["ns_per_pin_write"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kWritesPerByte, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void configure_pins() {
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOBEN);
  GPIO_InitTypeDef pins{};
  pins.Pin = GPIO_PIN_1 | GPIO_PIN_12 | GPIO_PIN_13 | GPIO_PIN_14 | GPIO_PIN_15;
  pins.Mode = GPIO_MODE_OUTPUT_PP;
  pins.Pull = GPIO_PULLUP;
  pins.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  HAL_GPIO_Init(GPIOB, &pins);
  OLED_RST_Set();
}

void PinWriteBareBoard(benchmark::State& state) {
  vboard::Board board;
  chip::cycle_counter_enable();  // the link is paced by it
  configure_pins();
  for (auto _ : state) OLED_WR_Byte(0xA5, OLED_DATA);
  report(state);
}
BENCHMARK(PinWriteBareBoard);

void PinWriteWithModule(benchmark::State& state) {
  vboard::Board board;
  chip::cycle_counter_enable();  // the link is paced by it
  NullOutputs outputs;
  const auto module = vboard::wire_module(board, outputs);
  configure_pins();
  for (auto _ : state) OLED_WR_Byte(0xA5, OLED_DATA);
  report(state);
}
BENCHMARK(PinWriteWithModule);

}  // namespace

BENCHMARK_MAIN();

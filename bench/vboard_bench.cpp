// Host cost of the virtual board's basic operations.
#include <benchmark/benchmark.h>

#include "reg.h"
#include "vboard/virtual_board.h"
#include "serial_decoder.h"

namespace {

constexpr std::uint32_t kRccAhb4enr = 0x580244E0, kRccApb1lenr = 0x580244E8, kGpioB = 0x58020400;
constexpr std::uint32_t kSpi2 = 0x40003800;

void power_gpio(vboard::Board&) {
  chip::write32(kRccAhb4enr, 0x1F);
  chip::write32(kGpioB, 0x55555555);
}

// One register read (GPIO ODR): decode, cost, models' events, interrupts.
void BM_RegisterRead(benchmark::State& state) {
  vboard::Board board;
  power_gpio(board);
  std::uint32_t sink = 0;
  for (auto _ : state) {
    sink += chip::read32(kGpioB + 0x14);
    chip::write32(kGpioB + 0x14, 0);  // breaks the repeated-read fast-forward
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RegisterRead);

// A pin write through BSRR (the bit-banged links' operation), with a
// pin-level observer on the port as the display modules attach one.
void BM_PinWrite(benchmark::State& state) {
  vboard::Board board;
  power_gpio(board);
  struct Sink : vboard::SerialSink {
    void serial_byte(const vboard::SerialByte&) override {}
  } sink;
  vboard::SerialDecoder dec({{vboard::Port::B, 12}, {vboard::Port::B, 13}, {vboard::Port::B, 15}, {vboard::Port::B, 1}, {}},
                            sink);
  board.observe_port(vboard::Port::B, &dec);
  chip::write32(kGpioB + 0x18, 1U << 28);  // select
  bool high = false;
  for (auto _ : state) {
    chip::write32(kGpioB + 0x18, high ? (1U << 13) : (1U << 29));
    high = !high;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PinWrite);

// The board's clock tree: HSE 25 MHz, PLL1 M 5 N 160 P 2 Q 4, CPU 400 MHz,
// AHB 200, APB 100 MHz, voltage scale 1, two flash wait states.
void board_clock_tree() {
  chip::write32(0x5802480C, 0x02);
  chip::write32(0x58024818, 0xC000);
  while (!(chip::read32(0x58024818) & (1U << 13))) {}
  chip::write32(0x58024400, chip::read32(0x58024400) | (1U << 16));
  while (!(chip::read32(0x58024400) & (1U << 17))) {}
  chip::write32(0x58024428, 0x02020052);
  chip::write32(0x5802442C, 0x01FF0008);
  chip::write32(0x58024430, 0x0103029F);
  chip::write32(0x58024400, chip::read32(0x58024400) | (1U << 24));
  while (!(chip::read32(0x58024400) & (1U << 25))) {}
  chip::write32(0x52002000, 0x22);
  chip::write32(0x58024418, 0x48);
  chip::write32(0x5802441C, 0x440);
  chip::write32(0x58024420, 0x50);
  chip::write32(0x58024410, 3);
  while (((chip::read32(0x58024410) >> 3) & 7) != 3) {}
}

// One SPI2 byte exchanged with a transfer of its own (TSIZE, SPE, TXDR,
// CSTART, RXP, RXDR, EOT, IFCR, SPE off), at 50 MHz.
void BM_SpiByte(benchmark::State& state) {
  vboard::Board board;
  board_clock_tree();
  const vboard::Ticks start = board.now();
  chip::write32(kRccApb1lenr, 1U << 14);
  chip::write32(kSpi2 + 0x08, 0x10070007);
  chip::write32(kSpi2 + 0x0C, 0x87400000);
  chip::write32(kSpi2 + 0x00, 0x1000);
  std::uint8_t b = 0;
  for (auto _ : state) {
    chip::write32(kSpi2 + 0x04, 1);
    chip::write32(kSpi2 + 0x00, 0x1001);
    chip::write8(kSpi2 + 0x20, b++);
    chip::write32(kSpi2 + 0x00, 0x1201);
    while (!(chip::read32(kSpi2 + 0x14) & 1)) {}
    benchmark::DoNotOptimize(chip::read8(kSpi2 + 0x30));
    while (!(chip::read32(kSpi2 + 0x14) & 8)) {}
    chip::write32(kSpi2 + 0x18, 0x18);
    chip::write32(kSpi2 + 0x00, 0x1000);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["virtual_ns_per_byte"] = benchmark::Counter(
      static_cast<double>(vboard::ticks_to_ns(board.now() - start)) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SpiByte);

// One SPI2 byte of an endless transfer (TSIZE 0, started once), as the HAL
// exchange runs it: TXP, TXDR, RXP polled until the frame is out, RXDR.
void BM_SpiStreamByte(benchmark::State& state) {
  vboard::Board board;
  board_clock_tree();
  chip::write32(kRccApb1lenr, 1U << 14);
  chip::write32(kSpi2 + 0x08, 0x10070007);
  chip::write32(kSpi2 + 0x0C, 0x87400000);
  chip::write32(kSpi2 + 0x00, 0x1000);
  chip::write32(kSpi2 + 0x04, 0);
  chip::write32(kSpi2 + 0x00, 0x1001);
  chip::write32(kSpi2 + 0x00, 0x1201);
  const vboard::Ticks start = board.now();
  const std::uint64_t accesses = board.register_accesses();
  std::uint8_t b = 0;
  for (auto _ : state) {
    while (!(chip::read32(kSpi2 + 0x14) & 2)) {}
    chip::write8(kSpi2 + 0x20, b++);
    while (!(chip::read32(kSpi2 + 0x14) & 1)) {}
    benchmark::DoNotOptimize(chip::read8(kSpi2 + 0x30));
  }
  state.SetItemsProcessed(state.iterations());
  const auto per_byte = [&](double total) { return total / static_cast<double>(state.iterations()); };
  state.counters["virtual_ns_per_byte"] =
      benchmark::Counter(per_byte(static_cast<double>(vboard::ticks_to_ns(board.now() - start))));
  state.counters["accesses_per_byte"] =
      benchmark::Counter(per_byte(static_cast<double>(board.register_accesses() - accesses)));
}
BENCHMARK(BM_SpiStreamByte);

// Polling SysTick VAL as delay_us does: virtual time per host time.
void BM_SysTickPolling(benchmark::State& state) {
  vboard::Board board;
  chip::write32(0xE000E014, 63'999);
  chip::write32(0xE000E018, 0);
  chip::write32(0xE000E010, 7);
  for (auto _ : state) benchmark::DoNotOptimize(chip::read32(0xE000E018));
  state.SetItemsProcessed(state.iterations());
  state.counters["virtual_ns_per_read"] =
      benchmark::Counter(static_cast<double>(vboard::ticks_to_ns(board.now())) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SysTickPolling);

}  // namespace

BENCHMARK_MAIN();

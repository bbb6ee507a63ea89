// Host cost of the panel side of one SPI byte: the shared-bus router and the
// controller model, without the chip models in front of them.
#include <benchmark/benchmark.h>

#include "colour_bus.h"
#include "null_outputs.h"

namespace {

using namespace vboard;

struct QuietBoard : BoardIo {
  std::uint16_t port_b = 0x0002;  // PB12 low (panel selected), PB1 high (data)
  Ticks now() const override { return 0; }
  bool pin_level(Pin p) const override { return (port_b & p.mask()) != 0; }
  void drive_input(Pin, bool) override {}
  void observe_port(Port, PortObserver*) override {}
  void attach_spi2(SpiDevice*) override {}
  void diagnostic(std::string_view, std::string_view) override {}
};

using testing_board::NullOutputs;

// Pixel bytes of a full-screen clear, one byte per call as the bus hands them over.
void BM_PixelBytes(benchmark::State& state) {
  QuietBoard board;
  NullOutputs out;
  colour::St7789v panel;
  colour::ColourBus bus(board, out, panel, nullptr);
  panel.receive(false, 0x3A);
  panel.receive(true, 0x05);
  panel.receive(false, 0x2C);
  std::uint8_t miso = 0;
  std::uint8_t v = 0;
  for (auto _ : state) {
    bus.spi_exchange(v++, miso, 0);
    benchmark::DoNotOptimize(miso);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PixelBytes);

}  // namespace

BENCHMARK_MAIN();

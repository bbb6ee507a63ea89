// A display controller's model fed command and data streams straight into
// receive(), as its serial link would latch them, with resets between: one
// build per controller (FUZZ_ST7789V, FUZZ_ST7735S, FUZZ_OLED; the OLED's
// first input byte picks the 128- or the 132-column controller). The input
// is a list of runs: a control byte, whose top bit is the data/command level
// and whose low seven bits are the run's length less one (0x7F: a reset
// instead), then the run's bytes. Besides the sanitizers' findings, the
// model must account for every byte: no more pixels stored or dropped than
// data bytes came, no more commands than command bytes, no diagnostic
// without a text, the write pointer inside the memory.
#include <cstdint>

#include "fuzz_input.h"
#if defined(FUZZ_ST7789V)
#include "st7789v.h"
#elif defined(FUZZ_ST7735S)
#include "st7735s.h"
#else
#include "oled_controller.h"
#endif

namespace {

std::uint64_t g_diagnostics = 0;

void diagnostic(std::string_view kind, std::string_view detail) {
  if (kind.empty() || detail.empty()) fuzz::finding("a diagnostic without its kind or text");
  ++g_diagnostics;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // The panels' models once for the process (their frame memories are large
  // to set up), reset at every input: only the memory carries over, and
  // nothing checked here reads it.
#if defined(FUZZ_ST7789V)
  static vboard::colour::St7789v model;
  model.set_diagnostic(diagnostic);
  model.reset();
#elif defined(FUZZ_ST7735S)
  static vboard::small::St7735s model(diagnostic);
  model.reset();
#else
  const auto kind = (in.u8() & 1) ? vboard::oled::ControllerKind::Sh1106 : vboard::oled::ControllerKind::Ssd1306;
  vboard::oled::OledController model(kind, diagnostic);
#endif
  std::uint64_t commands = 0, data_bytes = 0;
#if !defined(FUZZ_OLED)
  const std::uint64_t pixels_before = model.pixels_written() + model.dropped_writes();
#endif
#if defined(FUZZ_ST7735S)
  const std::uint64_t commands_before = model.commands();
#endif
  while (!in.empty()) {
    const std::uint8_t control = in.u8();
    if (control == 0x7F) {
      model.reset();
      continue;
    }
    const bool is_data = control & 0x80;
    for (int n = (control & 0x7F) + 1; n > 0 && !in.empty(); --n) {
      model.receive(is_data, in.u8());
      ++(is_data ? data_bytes : commands);
    }
  }
#if defined(FUZZ_OLED)
  // The column register holds what its nibbles set (up to 255; writes past
  // the memory are dropped), the page register one of the eight pages.
  if (model.page() < 0 || model.page() >= vboard::oled::OledController::kPages)
    fuzz::finding("the page pointer left the memory");
  if (model.dropped_data() > data_bytes) fuzz::finding("more data dropped than came");
#else
  if (model.pixels_written() + model.dropped_writes() - pixels_before > data_bytes)
    fuzz::finding("more pixels stored or dropped than data bytes came");
#endif
#if defined(FUZZ_ST7735S)
  if (model.commands() - commands_before > commands) fuzz::finding("more commands counted than command bytes came");
#endif
  (void)commands;
  return 0;
}

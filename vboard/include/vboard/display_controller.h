// What every display-controller model is to its module: bytes in with the
// level of the data/command line, the reset line, diagnostics out. Each
// module's glass (outputs.h) reads the controller's state and shows it.
// The models are an independent reading of their datasheets: nothing of
// the firmware is included here or by them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vboard {

class DisplayController {
 public:
  // Diagnostics (undefined input, overruns) go here; they never stop the run.
  using Diagnostic = std::function<void(std::string_view kind, std::string_view detail)>;

  virtual ~DisplayController() = default;
  // One byte as the controller latched it; is_data is the data/command
  // line's level with it (high: parameter or memory data, low: command).
  // The bit-banged controllers take parameters with the line low too; each
  // model says what its datasheet does.
  virtual void receive(bool is_data, std::uint8_t byte) = 0;
  // The reset line pulled low: registers to their reset values; the frame
  // memory keeps what it holds.
  virtual void reset() = 0;
};

// A byte as two lowercase hex digits, for diagnostics and traces.
inline std::string hex_byte(unsigned v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

}  // namespace vboard

// The console's line receiver, fed through the USART1 model and its
// interrupt one character time apart, against a model of what it is
// documented to do: bytes collect into a line; a carriage return followed
// by a line feed completes it (and everything after is dropped until the
// consumer takes the line); a carriage return followed by anything else
// throws the line and that byte away; the 200th byte of a line starts it
// again at the front of the buffer. The first input byte says whether the
// consumer takes each completed line at once (bit 0) or never.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "delay.h"
#include "fuzz_input.h"
#include "sys.h"
#include "usart.h"
#include "vboard/virtual_board.h"
#include "vectors.h"

namespace {

struct ExpectedLine {
  std::string stored;     // the buffer's first bytes
  std::size_t count = 0;  // bytes of the current line
  bool after_cr = false;
  bool complete = false;

  void take(std::uint8_t c) {
    if (complete) return;
    if (after_cr) {
      after_cr = false;
      if (c == '\n') complete = true;
      else count = 0;
      return;
    }
    if (c == '\r') {
      after_cr = true;
      return;
    }
    if (stored.size() <= count) stored.resize(count + 1);
    stored[count] = static_cast<char>(c);
    if (++count == 200) count = 0;
  }
  std::uint16_t state() const {
    return static_cast<std::uint16_t>((complete ? 0x8000 : 0) | (after_cr ? 0x4000 : 0) | count);
  }
};

vboard::Board& board() {
  static vboard::Board b;  // one board for the process, as in a program
  static const bool brought_up = [] {
    b.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
    SystemCoreClock = 64'000'000;
    Cache_Enable();
    HAL_Init();
    Stm32_Clock_Init(160, 5, 2, 4);
    delay_init(400);
    uart_init(115200);
    return true;
  }();
  (void)brought_up;
  return b;
}

}  // namespace

// A line wraps at 200 bytes: a little more than that reaches every state,
// and a longer input only takes longer (each byte is a character time).
constexpr std::size_t kMaxBytes = 1 + 256;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vboard::Board& b = board();
  if (size == 0) return 0;
  size = std::min(size, kMaxBytes);
  const bool consumer_takes_lines = data[0] & 1;
  USART_RX_STA = 0;
  std::memset(USART_RX_BUF, 0, sizeof USART_RX_BUF);
  ExpectedLine model;
  for (std::size_t i = 1; i < size; ++i) {
    b.console_send(std::span(data + i, 1));
    b.idle(100 * vboard::kTicksPerUs);  // one character at 115200 baud, and a little more
    model.take(data[i]);
    if (USART_RX_STA != model.state()) fuzz::finding("line state differs from the model");
    if (std::memcmp(USART_RX_BUF, model.stored.data(), model.stored.size()) != 0)
      fuzz::finding("line buffer differs from the model");
    if (consumer_takes_lines && model.complete) {
      USART_RX_STA = 0;
      model.complete = false;
      model.count = 0;
    }
  }
  return 0;
}

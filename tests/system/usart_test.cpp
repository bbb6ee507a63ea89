// The console: bytes arrive through the USART1 model and its interrupt, the
// line receiver collects them; output is polled.
#include "board_fixture.h"

namespace {

using namespace testing_board;

class Console : public BoardTest {
 protected:
  void SetUp() override { bring_up(); }
  std::string line_buffer(std::size_t n) const { return {reinterpret_cast<const char*>(USART_RX_BUF), n}; }
};

TEST_F(Console, LineReceiverStates) {
  struct Case {
    const char* what;
    std::string input;
    std::uint16_t state;
    std::string stored;  // first bytes of USART_RX_BUF
  };
  const std::string x199(199, 'x');
  const std::string x200(200, 'x');
  const Case cases[] = {
      {"a line", "AB\r\n", 0x8002, "AB"},
      {"an empty line", "\r\n", 0x8000, ""},
      {"carriage return without line feed discards the line and the next byte", "A\rB", 0x0000, "A"},
      {"a lone line feed is an ordinary byte", "A\nB", 0x0003, "A\nB"},
      {"a second carriage return is dropped with the line", "A\r\r\n", 0x0001, "\n"},
      {"199 bytes still make a line", x199 + "\r\n", 0x8000 | 199, x199},
      {"the 200th byte starts again at 0", x200, 0x0000, x200},
      {"after an overlong line, a new one", x200 + "\r\n", 0x8000, ""},
      {"after a complete line everything is dropped", "AB\r\nCD\r\n", 0x8002, "AB\0\0"},
  };
  for (const auto& c : cases) {
    USART_RX_STA = 0;
    std::memset(USART_RX_BUF, 0, sizeof USART_RX_BUF);
    send(c.input);
    EXPECT_EQ(USART_RX_STA, c.state) << c.what;
    EXPECT_EQ(line_buffer(c.stored.size()), c.stored) << c.what;
    // The interrupt re-armed the one-byte reception each time.
    EXPECT_EQ(UART1_Handler.RxState, HAL_UART_STATE_BUSY_RX) << c.what;
  }
}

TEST_F(Console, ReceptionIsBusyWhileArmed) {
  std::uint8_t byte = 0;
  EXPECT_EQ(HAL_UART_Receive_IT(&UART1_Handler, &byte, 1), HAL_BUSY);
  EXPECT_EQ(HAL_UART_GetState(&UART1_Handler), HAL_UART_STATE_BUSY_RX);
}

TEST_F(Console, OverrunDeliversTheHeldByteAndReArms) {
  // Keep the interrupt away while two bytes arrive: the second overruns.
  HAL_NVIC_DisableIRQ(USART1_IRQn);
  send("AB");
  EXPECT_NE(peek(chip::reg::USART1_ISR) & USART_ISR_ORE, 0U);
  HAL_NVIC_EnableIRQ(USART1_IRQn);
  board.idle(10 * kTicksPerUs);
  EXPECT_EQ(USART_RX_STA, 1);
  EXPECT_EQ(USART_RX_BUF[0], 'A');
  EXPECT_EQ(peek(chip::reg::USART1_ISR) & USART_ISR_ORE, 0U) << "overrun flag left set";
  // Reception goes on: the lost byte B is simply missing from the line.
  send("C\r\n");
  EXPECT_EQ(USART_RX_STA, 0x8002);
  EXPECT_EQ(line_buffer(2), "AC");
}

TEST_F(Console, OtherUartsAreLeftAlone) {
  UART_HandleTypeDef other{};
  other.Instance = reinterpret_cast<USART_TypeDef*>(0x40004400);  // USART2
  aRxBuffer[0] = 'Z';
  HAL_UART_RxCpltCallback(&other);
  EXPECT_EQ(USART_RX_STA, 0);
  const std::uint32_t apb2 = peek(chip::reg::RCC_APB2ENR);
  const std::uint32_t iser1 = peek(chip::reg::NVIC_ISER0 + 4);
  HAL_UART_MspInit(&other);
  EXPECT_EQ(peek(chip::reg::RCC_APB2ENR), apb2);
  EXPECT_EQ(peek(chip::reg::NVIC_ISER0 + 4), iser1);
}

TEST_F(Console, SetUpOfTheConsole) {
  using namespace chip::reg;
  // PA9, PA10: alternate function 7, pull-up, high speed.
  EXPECT_EQ((peek(GPIOA_MODER) >> 18) & 0xF, 0xAU);
  EXPECT_EQ((peek(GPIOA_PUPDR) >> 18) & 0xF, 0x5U);
  EXPECT_EQ((peek(GPIOA_OSPEEDR) >> 18) & 0xF, 0xAU);
  EXPECT_EQ((peek(GPIOA_AFRH) >> 4) & 0xFF, 0x77U);
  EXPECT_EQ(peek(USART1_CR1) & 0x2D, 0x2DU);  // UE, RE, TE, RXNEIE
  EXPECT_EQ(peek8(NVIC_IPR0 + 37), 0x30U);
  EXPECT_NE(peek(NVIC_ISER0 + 4) & (1U << 5), 0U);
}

TEST_F(Console, OutputWaitsForEachFrameToLeave) {
  const Ticks t0 = board.now();
  EXPECT_EQ(fputc('o', nullptr), 'o');
  EXPECT_EQ(fputc('k', nullptr), 'k');
  EXPECT_EQ(fputc(0x1A5, nullptr), 0x1A5);  // only the low byte goes out
  // The second and third characters each waited for a whole frame (10 bits).
  EXPECT_GE(board.now() - t0, 2 * 86 * kTicksPerUs);
  printf("n=%d\r\n", 42);
  board.idle(kTicksPerMs);
  EXPECT_EQ(console(), "ok\xA5n=42\r\n");
}

}  // namespace

// A powered virtual board with the firmware's vector table, and the board
// bring-up every program starts with. Firmware globals outlive a test in one
// process, so the fixture resets the ones the tests rely on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "delay.h"
#include "led.h"
#include "port_log.h"
#include "sys.h"
#include "timer.h"
#include "usart.h"
#include "vboard/virtual_board.h"
#include "vectors.h"

namespace testing_board {

using vboard::Ticks;
using vboard::kTicksPerMs;
using vboard::kTicksPerUs;

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() {
    board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
    SystemCoreClock = 64'000'000;  // the fresh board runs from HSI
    UART1_Handler = {};
    TIM3_Handler = {};
    USART_RX_STA = 0;
    std::memset(USART_RX_BUF, 0, sizeof USART_RX_BUF);
    aRxBuffer[0] = 0;
  }

  // The common prologue of every program.
  void bring_up() {
    Cache_Enable();
    HAL_Init();
    Stm32_Clock_Init(160, 5, 2, 4);
    delay_init(400);
    uart_init(115200);
    LED_Init();
  }

  void send(std::string_view bytes) {
    board.console_send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // 10 bit times per character at 115200 baud, and a little more.
    board.idle(static_cast<Ticks>(bytes.size() + 2) * 100 * kTicksPerUs);
  }

  std::string console() const {
    const auto& out = board.console_output();
    return {out.begin(), out.end()};
  }

  std::uint32_t peek(chip::Addr a) const { return board.peek32(static_cast<std::uint32_t>(a)); }
  // One byte of a byte-addressed bank (NVIC priorities), from its word.
  std::uint32_t peek8(chip::Addr a) const { return (peek(a & ~chip::Addr{3}) >> (8 * (a & 3))) & 0xFF; }

  vboard::Board board;
};

}  // namespace testing_board

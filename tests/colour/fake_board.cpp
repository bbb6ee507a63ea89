/*
 * Replaces the hardware under the display driver with functions that record what they are asked to
 * do in one global Board. Pin writes set the levels of port B, and each SPI byte is sorted by
 * those levels into a frame of commands or data. Delays enter the same event list, so the order of
 * frames and waits is kept. All of it builds up until reset() is called.
 */
#include "fake_board.h"

#include <cstdio>

#include "delay.h"
#include "reg.h"

namespace fake {

namespace {
Board g_board;

bool pb12_low() { return (g_board.port_b & GPIO_PIN_12) == 0; }
bool pb1_high() { return (g_board.port_b & GPIO_PIN_1) != 0; }

// The kind depends on the pins at the moment of the byte: PB12 high gives R, PB12 low gives D with
// PB1 high and C with PB1 low. Bytes of one kind join the last event until a pin change or a delay
// closes the frame.
void exchange(std::uint8_t byte) {
  const char kind = pb12_low() ? (pb1_high() ? 'D' : 'C') : 'R';
  auto& ev = g_board.events;
  if (!g_board.frame_open || ev.empty() || ev.back().kind != kind) {
    ev.push_back(Event{kind, {}, 0});
    g_board.frame_open = true;
  }
  ev.back().bytes.push_back(byte);
}
}  // namespace

Board& board() { return g_board; }
// Assigns over the same object, so a reference from board() stays valid, but iterators into its
// lists do not.
void reset() { g_board = Board{}; }

// Bytes 0x00 and 0xef in a data frame read "D 00 ef". The buffer holds exactly a space, two hex
// digits and the terminator.
std::string frame_text(const Event& e) {
  std::string s(1, e.kind);
  if (e.kind == 'W') return s + " " + std::to_string(e.wait_ms);
  for (auto b : e.bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, " %02x", b);
    s += buf;
  }
  return s;
}

// Waits and R events are left out.
std::vector<std::string> frames_as_text(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.kind == 'C' || e.kind == 'D') out.push_back(frame_text(e));
  return out;
}

}  // namespace fake

using fake::g_board;

// ---- the operations the driver calls --------------------------------------------------------

extern "C" {

void HAL_GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* init) {
  (void)GPIOx;
  g_board.gpio_inits.push_back(*init);
  g_board.calls.push_back("HAL_GPIO_Init");
}

void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t pin, GPIO_PinState state) {
  g_board.pin_writes.push_back({GPIOx, pin, state == GPIO_PIN_SET});
  // Writes to other ports are logged above but cannot affect the framing.
  if (GPIOx != GPIOB) return;
  const std::uint16_t before = g_board.port_b;
  if (state == GPIO_PIN_SET) {
    g_board.port_b |= pin;
  } else {
    g_board.port_b &= static_cast<std::uint16_t>(~pin);
  }
  // A frame ends when PB12 changes, or PB1 changes inside it.
  if (((before ^ g_board.port_b) & (GPIO_PIN_12 | GPIO_PIN_1)) != 0) g_board.frame_open = false;
}

void HAL_GPIO_TogglePin(GPIO_TypeDef* GPIOx, uint16_t pin) { g_board.pin_writes.push_back({GPIOx, pin, true}); }

// Calls the MSP hook itself, as the real HAL does, so the driver's own set-up in it runs too.
HAL_StatusTypeDef HAL_SPI_Init(SPI_HandleTypeDef* hspi) {
  g_board.calls.push_back("HAL_SPI_Init");
  g_board.spi_init = hspi->Init;
  HAL_SPI_MspInit(hspi);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef* hspi, uint8_t* tx, uint8_t* rx, uint16_t size,
                                          uint32_t timeout) {
  (void)hspi;
  // An odd size or time-out is logged rather than refused, and the first byte is still recorded.
  if (size != 1 || timeout != 1000) g_board.calls.push_back("unexpected exchange shape");
  fake::exchange(*tx);
  *rx = 0xA5;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* clk) {
  g_board.periph_clk = *clk;
  g_board.calls.push_back("HAL_RCCEx_PeriphCLKConfig");
  return HAL_OK;
}

void RCC_EnableAHB4(uint32_t mask) { g_board.calls.push_back("RCC_EnableAHB4 " + std::to_string(mask)); }
void RCC_EnableAPB1L(uint32_t mask) { g_board.calls.push_back("RCC_EnableAPB1L " + std::to_string(mask)); }

// Returns at once; closing the frame keeps bytes sent after the wait out of the frame before it.
void delay_ms(u16 nms) { g_board.events.push_back(fake::Event{'W', {}, nms}); g_board.frame_open = false; }
void delay_us(u32) {}
void delay_init(u16) {}

}  // extern "C"

namespace chip {
// Each address is a cell of its own: a byte read at a + 1 does not see part of a word written at
// a.
std::uint32_t read32(Addr a) { return g_board.regs[a]; }
std::uint16_t read16(Addr a) { return static_cast<std::uint16_t>(g_board.regs[a]); }
std::uint8_t read8(Addr a) { return static_cast<std::uint8_t>(g_board.regs[a]); }
void write32(Addr a, std::uint32_t v) {
  g_board.regs[a] = v;
  g_board.reg_writes.emplace_back(a, v);
}
// Narrow writes replace the whole stored value and appear in the log as 32-bit ones.
void write16(Addr a, std::uint16_t v) { write32(a, v); }
void write8(Addr a, std::uint8_t v) { write32(a, v); }
void dsb() {}
void isb() {}
}  // namespace chip

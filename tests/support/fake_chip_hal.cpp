// The chip layer's operations and register accessor of the stand-in
// (fake_chip.h), the firmware's side of it: compiled as the code under test
// is, so that what the firmware hands over is checked there too.
#include "delay.h"
#include "fake_chip.h"
#include "reg.h"

using fake_chip::board;

// ---- the chip layer's operations and register accessor ------------------------------------

namespace chip {
std::uint32_t read32(Addr a) {
  auto& chip = board();
  if (a == reg::DWT_CYCCNT) return chip.cycles += 400;
  ++chip.other_reads;
  return chip.regs[a];
}
std::uint16_t read16(Addr a) { return static_cast<std::uint16_t>(read32(a)); }
std::uint8_t read8(Addr a) { return static_cast<std::uint8_t>(read32(a)); }
void write32(Addr a, std::uint32_t v) {
  if (a == GPIOB_BASE + reg::GPIO_BSRR) return board().write_port(GPIOB, v);  // the links' combined pin writes
  board().regs[a] = v;
  board().reg_writes.emplace_back(a, v);
}
void write16(Addr a, std::uint16_t v) { write32(a, v); }
void write8(Addr a, std::uint8_t v) { write32(a, v); }
// The edge pacer's wait: the counter read until the time has passed, as
// the loop on the chip reads it.
std::uint32_t wait_cycles_since(std::uint32_t last, std::uint32_t cycles) {
  std::uint32_t now;
  do now = read32(reg::DWT_CYCCNT);
  while (now - last < cycles);
  return now;
}
std::uint32_t paced_byte_writes(Addr addr, std::uint8_t byte, std::uint32_t one, std::uint32_t zero,
                                std::uint32_t rise, std::uint32_t cycles, std::uint32_t last) {
  for (int bit = 7; bit >= 0; --bit) {
    for (const std::uint32_t word : {(byte >> bit) & 1 ? one : zero, rise}) {
      last = wait_cycles_since(last, cycles);
      write32(addr, word);
    }
  }
  return last;
}
void systick_wait_counts(std::uint32_t, std::uint32_t, std::uint32_t) {}  // delay_us is stood in for below
void dsb() {}
void isb() {}
// No interrupts here to mask.
std::uint32_t mask_interrupts() { return 0; }
void restore_interrupts(std::uint32_t) {}
}  // namespace chip

extern "C" {

uint32_t SystemCoreClock = 400'000'000;

void RCC_EnableAHB4(uint32_t mask) {
  if (mask & RCC_AHB4ENR_GPIOBEN) board().gpiob_clock = true;
}
void RCC_EnableAPB1L(uint32_t mask) { board().apb1l_enabled |= mask; }

void HAL_GPIO_Init(GPIO_TypeDef* port, GPIO_InitTypeDef* init) {
  auto& chip = board();
  chip.gpio_inits.push_back({port, *init});
  if (port == GPIOB && init->Mode == GPIO_MODE_AF_PP) chip.hand_to_spi(static_cast<std::uint16_t>(init->Pin));
}

void HAL_GPIO_WritePin(GPIO_TypeDef* port, uint16_t pins, GPIO_PinState state) {
  board().write_pin(port, pins, state == GPIO_PIN_SET);
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* port, uint16_t pin) {
  if (port != GPIOB) return GPIO_PIN_RESET;
  return (board().levels & pin) != 0 ? GPIO_PIN_SET : GPIO_PIN_RESET;
}

void HAL_GPIO_TogglePin(GPIO_TypeDef* port, uint16_t pin) {
  if (port == GPIOA && pin == GPIO_PIN_1) ++board().toggles_pa1;
}

void delay_ms(u16 nms) { board().delay(nms); }
void delay_us(u32 nus) { board().now_ns += 1000ull * nus; }
void delay_init(u16) {}

}  // extern "C"

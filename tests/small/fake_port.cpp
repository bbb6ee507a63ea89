// The platform operations the small-panel driver and shows call, on the fake port.
#include "fake_port.h"

#include "delay.h"
#include "hal.h"
#include "reg.h"

namespace small_test {

FakePort& FakePort::get() {
  static FakePort port;
  return port;
}

void FakePort::reset() { *this = FakePort{}; }

}  // namespace small_test

using small_test::FakePort;

// The cycle counter moves on by a whole microsecond at every read, so each
// of the link's waits ends at its first look.
namespace chip {
std::uint32_t read32(Addr a) {
  static std::uint32_t cycles = 0;
  return a == reg::DWT_CYCCNT ? cycles += 400 : 0;
}
// The link's combined port writes (set and reset halves of BSRR) land on
// the same recorded levels as the pin writes.
void write32(Addr a, std::uint32_t v) {
  if (a != GPIOB_BASE + reg::GPIO_BSRR) return;
  FakePort& p = FakePort::get();
  const auto after = static_cast<std::uint16_t>((p.level & ~(v >> 16)) | (v & 0xFFFF));
  const small_test::PinWrite w{p.level, after, ++p.now_ns};
  p.level = w.after;
  if (p.record) p.writes.push_back(w);
  if (p.on_write) p.on_write(w);
}
// No interrupts here to mask.
std::uint32_t mask_interrupts() { return 0; }
void restore_interrupts(std::uint32_t) {}
}  // namespace chip

extern "C" {

uint32_t SystemCoreClock = 400'000'000;

void RCC_EnableAHB4(uint32_t mask) {
  if (mask & RCC_AHB4ENR_GPIOBEN) FakePort::get().portb_clock = true;
}

void HAL_GPIO_Init(GPIO_TypeDef* port, GPIO_InitTypeDef* init) {
  if (port != GPIOB) return;
  FakePort& p = FakePort::get();
  p.gpio_init_pins = init->Pin;
  p.gpio_init_mode = init->Mode;
  p.gpio_init_pull = init->Pull;
  p.gpio_init_speed = init->Speed;
}

void HAL_GPIO_WritePin(GPIO_TypeDef* port, uint16_t pin, GPIO_PinState state) {
  if (port != GPIOB) return;
  chip::write32(GPIOB_BASE + chip::reg::GPIO_BSRR, state ? pin : static_cast<std::uint32_t>(pin) << 16);
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* port, uint16_t pin) {
  if (port != GPIOB) return GPIO_PIN_RESET;
  return (FakePort::get().level & pin) != 0 ? GPIO_PIN_SET : GPIO_PIN_RESET;
}

void HAL_GPIO_TogglePin(GPIO_TypeDef* port, uint16_t pin) {
  if (port == GPIOA && pin == GPIO_PIN_1) ++FakePort::get().toggles_pa1;
}

void delay_ms(u16 nms) {
  FakePort& p = FakePort::get();
  if (p.on_delay) p.on_delay(nms);
  p.now_ns += 1'000'000ull * nms;
}

void delay_us(u32 nus) { FakePort::get().now_ns += 1000ull * nus; }

}  // extern "C"

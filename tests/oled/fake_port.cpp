#include "fake_port.h"

#include "delay.h"
#include "hal.h"
#include "reg.h"

namespace oled_test {

FakePort& FakePort::get() {
  static FakePort port;
  return port;
}

void FakePort::restart() { *this = FakePort{}; }

void FakePort::write_pin(std::uint16_t mask, bool level) {
  const std::uint16_t before = levels;
  levels = level ? static_cast<std::uint16_t>(levels | mask) : static_cast<std::uint16_t>(levels & ~mask);
  ++pin_writes;
  if (record_events) events.push_back({Event::PinWrite, levels, 0});

  if ((before ^ levels) & kRst && on_reset_pin) on_reset_pin(levels & kRst);
  if ((levels & kCs) && !(before & kCs)) {  // select rose: a partial byte is lost
    bits_ = 0;
    shift_ = 0;
    return;
  }
  const bool rising_clock = !(before & kClk) && (levels & kClk);
  if (!rising_clock || (levels & kCs)) return;
  shift_ = static_cast<std::uint8_t>((shift_ << 1) | ((levels & kDin) ? 1 : 0));
  if (++bits_ == 8) {
    const LinkByte b{shift_, (levels & kDc) != 0};
    bytes.push_back(b);
    if (on_byte) on_byte(b);
    bits_ = 0;
    shift_ = 0;
  }
}

void FakePort::delay(std::uint32_t ms) {
  if (record_events) events.push_back({Event::Delay, levels, ms});
  if (on_delay) on_delay(ms);
}

std::vector<std::uint8_t> values(const std::vector<LinkByte>& bytes) {
  std::vector<std::uint8_t> v;
  for (const auto& b : bytes) v.push_back(b.value);
  return v;
}

}  // namespace oled_test

// ---- the board operations the driver and the demo call ----
namespace chip {
// The cycle counter moves on by a whole microsecond at every read, so each
// of the link's waits ends at its first look.
std::uint32_t read32(Addr a) {
  auto& port = oled_test::FakePort::get();
  if (a == reg::DWT_CYCCNT) return port.cycles += 400;
  ++port.other_reads;
  return 0;
}
}  // namespace chip

extern "C" {

uint32_t SystemCoreClock = 400'000'000;

void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  if (GPIOx == GPIOB) oled_test::FakePort::get().write_pin(GPIO_Pin, PinState == GPIO_PIN_SET);
}

void HAL_GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* init) {
  if (GPIOx != GPIOB) return;
  auto& port = oled_test::FakePort::get();
  port.gpiob_init_pins |= init->Pin;
  port.gpiob_init_mode = init->Mode;
  port.gpiob_init_pull = init->Pull;
  port.gpiob_init_speed = init->Speed;
}

void RCC_EnableAHB4(uint32_t mask) {
  if (mask & RCC_AHB4ENR_GPIOBEN) oled_test::FakePort::get().gpiob_clock = true;
}

void delay_ms(u16 nms) { oled_test::FakePort::get().delay(nms); }

}  // extern "C"

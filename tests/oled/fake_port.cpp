/*
 * Stands in for the chip layer and the HAL under the OLED driver, so its port-B traffic can be
 * checked without a board. Pin writes through the HAL and combined BSRR writes meet in write_port,
 * which updates the levels, logs the event and passes the change to the serial decoder. Decoded
 * bytes come back through Link into the log and the optional hook. All of this state sits in one
 * shared FakePort, so restart must run between tests.
 */
#include "fake_port.h"

#include "delay.h"
#include "hal.h"
#include "reg.h"
#include "serial_decoder.h"

namespace oled_test {

class FakePort::Link final : public vboard::SerialSink {
 public:
  explicit Link(FakePort& port)
      : port_(port),
        decoder_(vboard::SerialPins{{vboard::Port::B, 12}, {vboard::Port::B, 13}, {vboard::Port::B, 15},
                                    {vboard::Port::B, 1}, vboard::Pin{vboard::Port::B, 14}},
                 *this) {}
  vboard::SerialDecoder& decoder() { return decoder_; }

 private:
  void serial_byte(const vboard::SerialByte& byte) override {
    // The byte is logged before the hook runs, so a hook already finds it at the end of bytes.
    const LinkByte b{byte.value, byte.dc};
    port_.bytes.push_back(b);
    if (port_.on_byte) port_.on_byte(b);
  }
  void serial_reset(bool level, vboard::Ticks) override {
    if (port_.on_reset_pin) port_.on_reset_pin(level);
  }

  FakePort& port_;
  vboard::SerialDecoder decoder_;
};

FakePort::FakePort() : link_(std::make_unique<Link>(*this)) {}
FakePort::~FakePort() = default;

FakePort& FakePort::get() {
  static FakePort port;
  return port;
}

void FakePort::restart() {
  events.clear();
  bytes.clear();
  record_events = true;
  levels = 0;
  pin_writes = other_reads = 0;
  cycles = 0;
  gpiob_init_pins = gpiob_init_mode = gpiob_init_pull = gpiob_init_speed = 0;
  gpiob_clock = false;
  on_byte = nullptr;
  on_reset_pin = nullptr;
  on_delay = nullptr;
  // A fresh decoder drops any half-received byte; levels was zeroed directly, so neither the log
  // nor a decoder sees that as a pin change.
  link_ = std::make_unique<Link>(*this);
  writes_as_ticks_ = 0;
}

void FakePort::write_pin(std::uint16_t mask, bool level) {
  write_port(level ? mask : static_cast<std::uint32_t>(mask) << 16);
}

void FakePort::write_port(std::uint32_t bsrr) {
  const std::uint16_t before = levels;
  // Clearing comes before setting, so a pin named in both halves ends high. From 0xF002, resetting
  // pin 14 arrives as 0x40000000 and leaves 0xB002.
  levels = static_cast<std::uint16_t>((levels & ~(bsrr >> 16)) | (bsrr & 0xFFFF));
  ++pin_writes;
  if (record_events) events.push_back({Event::PinWrite, levels, 0});
  link_->decoder().on_port_change(vboard::Port::B, before, levels, ++writes_as_ticks_);
}

void FakePort::delay(std::uint32_t ms) {
  // Only the request is logged: neither the cycle counter nor the decoder's tick moves on.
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
// The link's combined port writes (set and reset halves of BSRR).
void write32(Addr a, std::uint32_t v) {
  if (a == GPIOB_BASE + reg::GPIO_BSRR) oled_test::FakePort::get().write_port(v);
}
// No interrupts here to mask.
std::uint32_t mask_interrupts() { return 0; }
void restore_interrupts(std::uint32_t) {}
}  // namespace chip

extern "C" {

uint32_t SystemCoreClock = 400'000'000;

void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  if (GPIOx == GPIOB) oled_test::FakePort::get().write_pin(GPIO_Pin, PinState == GPIO_PIN_SET);
}

void HAL_GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* init) {
  if (GPIOx != GPIOB) return;
  auto& port = oled_test::FakePort::get();
  // Pins add up over several calls, while mode, pull and speed keep the last call's values.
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

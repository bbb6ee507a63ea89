// General-purpose I/O: pin set-up, output levels, input levels.
#define CHIP_HAL_EXPORTS  // the exported definitions of the hot path (hal_inline.h)
#include "hal.h"

using namespace chip;

namespace {

Addr port_base(GPIO_TypeDef* port) { return reinterpret_cast<Addr>(port); }

// Replaces the field of `width` bits of pin `pin` in the register.
void set_pin_field(Addr address, unsigned pin, unsigned width, uint32_t value) {
  const unsigned shift = pin * width;
  const uint32_t mask = ((1U << width) - 1) << shift;
  modify(address, mask, (value << shift) & mask);
}

}  // namespace

extern "C" {

void HAL_GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_Init) {
  if (GPIOx == nullptr || GPIO_Init == nullptr) return;
  const Addr base = port_base(GPIOx);
  const uint32_t mode = GPIO_Init->Mode & 3;  // MODER code: input, output, alternate, analog
  const bool open_drain = (GPIO_Init->Mode & 0x10) != 0;
  for (unsigned pin = 0; pin < 16; ++pin) {
    if ((GPIO_Init->Pin & (1U << pin)) == 0) continue;
    if (mode == GPIO_MODE_OUTPUT_PP || mode == GPIO_MODE_AF_PP) {
      set_pin_field(base + reg::GPIO_OSPEEDR, pin, 2, GPIO_Init->Speed);
      set_pin_field(base + reg::GPIO_OTYPER, pin, 1, open_drain ? 1 : 0);
    }
    if (mode != GPIO_MODE_ANALOG) set_pin_field(base + reg::GPIO_PUPDR, pin, 2, GPIO_Init->Pull);
    if (mode == GPIO_MODE_AF_PP) {
      // The function is chosen before the pin is handed to it.
      const Addr afr = base + (pin < 8 ? reg::GPIO_AFRL : reg::GPIO_AFRH);
      set_pin_field(afr, pin & 7, 4, GPIO_Init->Alternate);
    }
    set_pin_field(base + reg::GPIO_MODER, pin, 2, mode);
  }
}

void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  gpio_write_pin(GPIOx, GPIO_Pin, PinState);
}

void HAL_GPIO_TogglePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  // One BSRR write from the output latch as read: pins that are high are reset,
  // the others set, in the same instant.
  const Addr base = port_base(GPIOx);
  const uint32_t odr = read32(base + reg::GPIO_ODR);
  write32(base + reg::GPIO_BSRR, ((odr & GPIO_Pin) << 16) | (~odr & GPIO_Pin));
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  return (read32(port_base(GPIOx) + reg::GPIO_IDR) & GPIO_Pin) != 0 ? GPIO_PIN_SET : GPIO_PIN_RESET;
}

}  // extern "C"

// Test images that fault on purpose, one kind each (FAULT_KIND), so that the
// emulated processor's fault path can be seen end to end: status registers,
// escalation, the firmware's own handlers, lock-up. Built by the firmware
// build for the tests; never flashed.
//   1: a read where the chip has nothing (precise bus fault, escalated)
//   2: an undefined instruction (usage fault, escalated)
//   3: a stack overflow (the stack runs out of RAM: lock-up)
//   4: a fetch from a never-execute region with memory-management faults
//      enabled, taken by the memory-fault handler that reports and resets
//   5: no fault: floating-point work interrupted by a handler that does
//      floating-point work itself and is pre-empted by the NMI (extended
//      frames in thread and handler mode, nesting); prints whether the
//      results equal those computed without interrupts
//   6: no fault: stores all over the peripheral space where the chip has
//      units without models (a stray pointer's damage), then a report
#include <cstdint>
#include <cstdio>

#include "delay.h"
#include "led.h"
#include "sys.h"
#include "usart.h"

#ifndef FAULT_KIND
#error "FAULT_KIND selects the fault"
#endif

namespace {

[[gnu::noinline]] std::uint32_t read_nowhere() {
  // The external memory controller's bank: nothing is fitted there.
  return *reinterpret_cast<volatile std::uint32_t*>(0x60000000);
}

[[gnu::noinline]] void undefined_instruction() { __asm volatile("udf #0"); }

// Pushes until the stack has run through the static data and out of RAM,
// as runaway recursion would (the build refuses real recursion).
[[gnu::noinline]] void overflow_stack() { __asm volatile("1: push {r0-r7}\n b 1b" ::: "memory"); }

[[gnu::noinline]] void execute_from_peripherals() {
  // The peripheral region is execute-never in the default memory map.
  using Code = void (*)();
  reinterpret_cast<Code>(0x40000001)();
}

// A word in every 64 bytes of the peripheral space above its first
// megabyte: tens of thousands of units the board has no model of.
[[gnu::noinline]] void scribble_over_peripherals() {
  for (std::uint32_t a = 0x40100000; a < 0x50000000; a += 64) *reinterpret_cast<volatile std::uint32_t*>(a) = a;
  printf("scribbled\r\n");
}

// The interrupt's own floating-point work, which overwrites S0-S15.
volatile double handler_sum = 0;
volatile std::uint32_t handler_runs = 0;

[[gnu::noinline]] double series(std::uint32_t n, bool interrupted) {
  double a = 1.0, b = 0.5, c = 0.25, d = 0.125, e = 0.0625, f = 0.03125, g = 3.0, h = 7.0;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Software-pended: the interrupt is taken right after the write.
    if (interrupted) chip::write32(chip::reg::NVIC_ISPR0 + 4 * (SPI2_IRQn / 32), 1U << (SPI2_IRQn % 32));
    // Bounded recurrences: every value stays finite and keeps changing.
    a = a * 0.999 + b * 0.001;
    b = b * 0.998 + c * 0.002;
    c = c * 0.997 + d * 0.003;
    d = d * 0.996 + e * 0.004;
    e = e * 0.995 + f * 0.005;
    f = f * 0.994 + g * 0.006;
    g = g * 0.993 + h * 0.007;
    h = h * 0.992 + a * 0.008;
  }
  return a + b + c + d + e + f + g + h;
}

void report_frames() {
  HAL_NVIC_SetPriority(SPI2_IRQn, 4, 0);
  HAL_NVIC_EnableIRQ(SPI2_IRQn);
  const double quiet = series(1000, false);
  const double interrupted = series(1000, true);
  // Bit for bit: the same instructions on the same values.
  const bool same = __builtin_memcmp(&quiet, &interrupted, sizeof quiet) == 0;
  printf("%s after %lu interrupts\r\n", same ? "fp frames ok" : "fp frames corrupted",
         static_cast<unsigned long>(handler_runs));
}

}  // namespace

extern "C" void SPI2_IRQHandler(void) {
  double x = handler_sum, y = 1.0, z = 2.0;
  for (int i = 0; i < 8; ++i) {
    // Half-way the NMI pre-empts this handler while its own
    // floating-point state is live.
    if (i == 4) chip::write32(chip::reg::SCB_ICSR, 1U << 31);  // NMIPENDSET
    x = x * 0.5 + y;
    y = y * 0.25 + z * 0.5;
    z = z * 0.75 + x * 1e-3;
  }
  handler_sum = x + y + z;
  handler_runs = handler_runs + 1;
}

int main(void) {
  Cache_Enable();
  HAL_Init();
  Stm32_Clock_Init(160, 5, 2, 4);
  delay_init(400);
  uart_init(115200);
  LED_Init();
  printf("fault test %d\r\n", FAULT_KIND);
  delay_ms(10);
  switch (FAULT_KIND) {
    case 1: printf("%lu\r\n", static_cast<unsigned long>(read_nowhere())); break;
    case 2: undefined_instruction(); break;
    case 3: overflow_stack(); break;
    case 4:
      chip::set_bits(chip::reg::SCB_SHCSR, 1U << 16);  // MEMFAULTENA
      execute_from_peripherals();
      break;
    case 5: report_frames(); break;
    case 6: scribble_over_peripherals(); break;
    default: break;
  }
  if (FAULT_KIND < 5) printf("not reached\r\n");
  for (;;) {
  }
}

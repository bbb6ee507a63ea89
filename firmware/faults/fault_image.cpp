// Test images that fault on purpose, one kind each (FAULT_KIND), so that the
// emulated processor's fault path can be seen end to end: status registers,
// escalation, the firmware's own handlers, lock-up. Built by the firmware
// build for the tests; never flashed.
//   1: a read where the chip has nothing (precise bus fault, escalated)
//   2: an undefined instruction (usage fault, escalated)
//   3: a stack overflow (the stack runs out of RAM: lock-up)
//   4: a fetch from a never-execute region with memory-management faults
//      enabled, taken by the memory-fault handler that reports and resets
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

}  // namespace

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
    default: break;
  }
  printf("not reached\r\n");
  for (;;) {
  }
}
